// "Pantalla completa", so that a tablet shows nothing but the booth. Absent
// where the browser has no Fullscreen API, and once the page is full screen.
import { useEffect, useState } from 'react';
import { Button, ExpandIcon } from '../ui';

function canGoFullscreen(): boolean {
  return (
    typeof document !== 'undefined' &&
    document.fullscreenEnabled === true &&
    typeof document.documentElement.requestFullscreen === 'function'
  );
}

export function FullscreenButton() {
  const [full, setFull] = useState(() => !!document.fullscreenElement);
  const update = () => setFull(!!document.fullscreenElement);
  // Leaving full screen (Esc) brings the offer back.
  useEffect(() => {
    document.addEventListener('fullscreenchange', update);
    return () => document.removeEventListener('fullscreenchange', update);
  }, []);
  if (full || !canGoFullscreen()) return null;
  return (
    <Button
      variant="ghost"
      className="booth-fullscreen"
      onClick={() =>
        void document.documentElement
          .requestFullscreen()
          .then(update)
          .catch(() => undefined)
      }
    >
      <ExpandIcon size={20} /> Pantalla completa
    </Button>
  );
}
