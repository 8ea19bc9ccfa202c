// The spreadsheet library is large, so the page only ever loads it on demand
// and it lands in a chunk of its own. Apart from the readers in
// spreadsheet.ts: the roll file's worker imports those and the library
// statically, and a load on demand beside them would be no chunk of its own.
type Xlsx = typeof import('xlsx');

let loading: Promise<Xlsx> | null = null;

export function loadXlsx(): Promise<Xlsx> {
  if (!loading) {
    loading = import('xlsx').catch((error: unknown) => {
      loading = null; // let a later attempt retry after a network hiccup
      throw error;
    });
  }
  return loading;
}
