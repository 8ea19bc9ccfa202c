export { useStore, emptyElection, toElectionDraft, resetStore } from './store';
export type { RollImport, StoreState } from './store';
