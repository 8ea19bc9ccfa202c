// A device channel: what a device that signed in sealed, or a paired booth,
// proves with each request. The header names the channel, counts the request
// (the program accepts each counter once) and carries a code over the
// request itself, so that a request seen on the air and sent again, or
// changed, does nothing.
import { hmac } from '@noble/hashes/hmac.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { concatBytes, toBase64Url, utf8ToBytes } from './bytes';

export const channelHeaderName = 'Pelmora-Channel';

export interface Channel {
  /** The program's name for the channel, base64url of 16 bytes. */
  id: string;
  /** The key both ends derived from the sealed request that made the channel. */
  key: Uint8Array;
}

/** The highest counter a channel takes: JavaScript's largest exact integer. */
export const maxCounter = Number.MAX_SAFE_INTEGER;

function percentDecoded(path: string): Uint8Array {
  const raw = utf8ToBytes(path);
  const decoded: number[] = [];
  for (let i = 0; i < raw.length; i++) {
    const hex = String.fromCharCode(raw[i + 1] ?? 0, raw[i + 2] ?? 0);
    if (raw[i] === 0x25 && /^[0-9A-Fa-f]{2}$/.test(hex)) {
      decoded.push(parseInt(hex, 16));
      i += 2;
    } else {
      decoded.push(raw[i]);
    }
  }
  return new Uint8Array(decoded);
}

/** The target as the program reads it: the decoded path, then "?" and the raw query. */
function targetBytes(path: string): Uint8Array {
  const question = path.indexOf('?');
  if (question < 0) return percentDecoded(path);
  return concatBytes(percentDecoded(path.slice(0, question)), utf8ToBytes(path.slice(question)));
}

/** The bytes the code covers. */
export function channelMessage(
  id: string,
  counter: number,
  method: string,
  path: string,
  body: string,
): Uint8Array {
  const bodyHash = toBase64Url(sha256(utf8ToBytes(body)));
  return concatBytes(
    utf8ToBytes(`pelmora channel v1\n${id}\n${counter}\n${method}\n`),
    targetBytes(path),
    utf8ToBytes(`\n${bodyHash}`),
  );
}

/** The header's value, "<id>.<counter>.<code>", for one request. */
export function channelHeader(
  channel: Channel,
  counter: number,
  method: string,
  path: string,
  body: string,
): string {
  const message = channelMessage(channel.id, counter, method, path, body);
  const code = hmac(sha256, channel.key, message).subarray(0, 16);
  return `${channel.id}.${counter}.${toBase64Url(code)}`;
}

/** The longest a header's value can be: the padding of a vote counts on it. */
export const longestChannelHeader = `${'A'.repeat(22)}.${maxCounter}.${'A'.repeat(22)}`;
