// State of a tab that follows the election last loaded: an editable copy and
// a message line, both renewed by each newly loaded election.
import {
  type Dispatch,
  type SetStateAction,
  useCallback,
  useEffect,
  useRef,
  useState,
} from 'react';
import type { ElectionDraft } from '../api';
import { useStore } from '../store';
import type { Notice } from './notice';

/**
 * An editable copy of `source` that is rebuilt whenever `source` changes
 * identity (the store hands out a new election after every load), so that a
 * save, a selection or another user's change resets unsaved edits.
 */
export function useWorkingCopy<S, T>(
  source: S,
  derive: (source: S) => T,
): [T, Dispatch<SetStateAction<T>>] {
  const [value, setValue] = useState(() => derive(source));
  const seen = useRef(source);
  useEffect(() => {
    if (seen.current === source) return;
    seen.current = source;
    setValue(derive(source));
    // `derive` is a plain function of its argument; only `source` matters.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [source]);
  return [value, setValue];
}

/**
 * A message line that `initial` fills from each newly loaded election. A
 * message set by the tab belongs to the election loaded at that moment, so a
 * save's own message is not overwritten by the reload the save triggers.
 */
export function useElectionNote(
  initial: (election: ElectionDraft) => Notice,
): [Notice, (notice: Notice) => void] {
  const election = useStore((s) => s.election);
  const [note, setNote] = useState<{ notice: Notice; election: ElectionDraft } | null>(null);
  const notice = note?.election === election ? note.notice : initial(election);
  const set = useCallback(
    (next: Notice) => setNote({ notice: next, election: useStore.getState().election }),
    [],
  );
  return [notice, set];
}
