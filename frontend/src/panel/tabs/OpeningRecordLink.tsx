// The link to the printable opening record, once voting has been opened.
import { useEffect, useState } from 'react';
import { fetchOpening } from '../../api';
import { useStore } from '../../store';

export function OpeningRecordLink() {
  // An election that is open, or holds ballots, has been opened: only then is
  // there a record to ask for.
  const opened = useStore((s) => s.results?.open === true || (s.results?.total ?? 0) > 0);
  const [recorded, setRecorded] = useState(false);
  useEffect(() => {
    if (!opened) return;
    let live = true;
    fetchOpening()
      .then((result) => live && setRecorded(result.ok))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [opened]);
  if (!recorded) return null;
  return (
    <div className="button-row">
      {/* noopener: the printable page gets no handle on the panel's window */}
      <a className="btn btn-ghost" href="/apertura" target="_blank" rel="noopener noreferrer">
        Acta de apertura
      </a>
    </div>
  );
}
