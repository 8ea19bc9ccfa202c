// The link to the printable opening record, once voting has been opened.
import { useEffect, useState } from 'react';
import { get } from '../../api';
import { useStore } from '../../store';

export function OpeningRecordLink() {
  const open = useStore((s) => s.results?.open === true);
  const [recorded, setRecorded] = useState(false);
  useEffect(() => {
    let live = true;
    get('/api/opening')
      .then((result) => live && setRecorded(result.ok))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [open]);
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
