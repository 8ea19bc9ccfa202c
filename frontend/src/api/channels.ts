// Where a device keeps the channel it proves its requests with, and the next
// counter. A session's channel lives in the browser's storage, so that a
// reload and the printable pages opened in new tabs keep the session (the
// tabs share the counter: a rare clash is refused as a repeat and sent
// again). A booth's lives in its page: it pairs again at each load.
import { fromBase64Url, toBase64Url } from './seal/bytes';
import { type Channel, maxCounter } from './seal/channel';

/** One request's place on a channel. */
export interface Taken {
  channel: Channel;
  counter: number;
}

export interface ChannelSlot {
  /** The channel and a counter no request used yet; null when there is no channel. */
  take(): Taken | null;
  /** Keeps a channel the program just opened. */
  keep(channel: Channel): void;
  /** The program no longer knows the channel. */
  forget(): void;
}

/** A channel kept in the page only. */
export function memoryChannel(): ChannelSlot & { has(): boolean } {
  let kept: (Channel & { next: number }) | null = null;
  return {
    take() {
      if (!kept || kept.next > maxCounter) return null;
      return { channel: kept, counter: kept.next++ };
    },
    keep(channel) {
      kept = { ...channel, next: 1 };
    },
    forget() {
      kept = null;
    },
    has: () => kept !== null,
  };
}

export const sessionStorageKey = 'pelmora.sesion';

interface Stored {
  id: string;
  key: string;
  next: number;
}

function readStored(): Stored | null {
  try {
    const stored = JSON.parse(localStorage.getItem(sessionStorageKey) ?? 'null');
    const { id, key, next } = stored ?? {};
    if (typeof id !== 'string' || typeof key !== 'string' || !Number.isSafeInteger(next)) {
      return null;
    }
    return { id, key, next };
  } catch {
    return null;
  }
}

function writeStored(stored: Stored | null): void {
  try {
    if (stored) localStorage.setItem(sessionStorageKey, JSON.stringify(stored));
    else localStorage.removeItem(sessionStorageKey);
  } catch {
    // A browser that keeps nothing keeps no session either: nothing to do.
  }
}

const lostListeners = new Set<() => void>();

/** Calls `listener` whenever the program says the session's channel is gone. */
export function onSessionLost(listener: () => void): () => void {
  lostListeners.add(listener);
  return () => lostListeners.delete(listener);
}

/** The signed-in session's channel, shared by this browser's tabs. */
export const sessionChannel: ChannelSlot & { clear(): void } = {
  take() {
    const stored = readStored();
    const key = stored && fromBase64Url(stored.key);
    if (!stored || !key || key.length !== 32 || stored.next < 1 || stored.next > maxCounter) {
      return null;
    }
    // Read and written back at once, so no two requests of this page share a counter.
    writeStored({ ...stored, next: stored.next + 1 });
    return { channel: { id: stored.id, key }, counter: stored.next };
  },
  keep(channel) {
    writeStored({ id: channel.id, key: toBase64Url(channel.key), next: 1 });
  },
  forget() {
    writeStored(null);
    for (const listener of lostListeners) listener();
  },
  /** Forgets the channel without telling anyone: signing out, or in afresh. */
  clear() {
    writeStored(null);
  },
};
