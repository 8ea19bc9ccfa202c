import { useEffect, useRef } from 'react';

// Moves the keyboard and screen-reader focus to a screen's heading when the
// screen appears, since the control that had it is gone.
export function useFocusOnMount<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  useEffect(() => {
    ref.current?.focus();
  }, []);
  return ref;
}
