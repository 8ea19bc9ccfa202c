// What an <img> of the panel shows for a candidate's photo: a photo of the
// program is fetched with the session's channel and shown from an object URL;
// a photo just cropped (a data URL) is shown as it is.
import { useEffect, useState } from 'react';
import { isProgramFile, photoUrl } from '../api/files';

export function useProgramPhoto(src: string): string {
  const [shown, setShown] = useState(isProgramFile(src) ? '' : src);
  useEffect(() => {
    if (!isProgramFile(src)) return setShown(src);
    let current = true;
    setShown('');
    void photoUrl(src).then((url) => current && setShown(url ?? ''));
    return () => {
      current = false;
    };
  }, [src]);
  return shown;
}
