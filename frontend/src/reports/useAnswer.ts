import { useEffect, useState } from 'react';
import { type ApiResult, errorText } from '../api';

export type AnswerState<T> =
  { kind: 'loading' } | { kind: 'failed'; error: string } | { kind: 'ready'; report: T };

/** Asks once with `load` (a function that stays the same); the printable pages never refresh. */
export function useAnswer<T>(load: () => Promise<ApiResult<T>>, fallback: string): AnswerState<T> {
  const [state, setState] = useState<AnswerState<T>>({ kind: 'loading' });
  useEffect(() => {
    let live = true;
    load()
      .then((result) => {
        if (!live) return;
        if (result.ok && result.data) setState({ kind: 'ready', report: result.data });
        else setState({ kind: 'failed', error: errorText(result, fallback) });
      })
      .catch(() => live && setState({ kind: 'failed', error: fallback }));
    return () => {
      live = false;
    };
  }, [load, fallback]);
  return state;
}
