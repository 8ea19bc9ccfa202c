// Files that the panel shows or saves from session routes: a candidate's
// photo, the backup. They are fetched with the session's channel and handed
// to the page as object URLs: a plain <img src> or link would carry no proof.
import { getFile } from './client';

/** Photos are served under their content's hash: one object URL each, for the page's life. */
const photoUrls = new Map<string, Promise<string | null>>();

/** The object URL of the photo at `path`; null when it could not be fetched. */
export function photoUrl(path: string): Promise<string | null> {
  let url = photoUrls.get(path);
  if (!url) {
    url = getFile(path).then(
      (file) => (file.blob ? URL.createObjectURL(file.blob) : null),
      () => null,
    );
    // A failure is asked again the next time the photo is shown.
    void url.then((found) => found ?? photoUrls.delete(path));
    photoUrls.set(path, url);
  }
  return url;
}

/** Whether `src` names a file of the program (else it is a data URL or a blob of the page). */
export const isProgramFile = (src: string) => src.startsWith('/api/');
