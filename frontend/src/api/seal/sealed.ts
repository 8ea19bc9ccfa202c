// A request sealed to the program's key: only the program reads what it asks
// and only the device that sealed it reads the answer. The outer request is
// POST /api/sealed with {key, enc, ct}; the program opens it, serves the
// inner request through its usual routes and seals the reply back with a
// key derived from the same context (as Oblivious HTTP answers, RFC 9458).
import { chacha20poly1305 } from '@noble/ciphers/chacha.js';
import { expand, extract } from '@noble/hashes/hkdf.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { concatBytes, fromBase64Url, toBase64Url, utf8Text, utf8ToBytes } from './bytes';
import { setupBaseS } from './hpke';

export const sealedPath = '/api/sealed';
export const requestInfo = utf8ToBytes('pelmora sealed request v1');
export const responseLabel = utf8ToBytes('pelmora sealed response v1');
export const channelLabel = utf8ToBytes('pelmora channel v1');
/** Every sealed request's plaintext is a whole number of these bytes. */
export const paddingBlock = 512;

/** The program's key, as GET /api/key gives it. */
export interface ProgramKey {
  id: string;
  key: Uint8Array;
}

/** What the program serves once it opens the envelope. */
export interface InnerRequest {
  method: string;
  /** Under "/api/", with "?query" when there is one. */
  path: string;
  /** The exact text sent as the body; "" for a GET. */
  body: string;
  /** The Pelmora-Channel header's value, when the request goes on a channel. */
  channel?: string;
}

/** The inner reply the program sealed back. */
export interface InnerReply {
  status: number;
  /**
   * The inner reply's headers that travel sealed, by lower-case name:
   * "pelmora-channel" (the channel the request opened), "pelmora-error".
   */
  headers: Record<string, string>;
  body: string;
}

/** The plaintext's JSON text, before its padding. */
export function innerPlaintext({ method, path, body, channel }: InnerRequest): string {
  const headers = channel === undefined ? {} : { headers: { 'pelmora-channel': channel } };
  return JSON.stringify({ method, path, ...headers, body });
}

/** `length` rounded up to a whole number of padding blocks. */
export function paddedLength(length: number): number {
  return Math.ceil(length / paddingBlock) * paddingBlock;
}

export interface Sealed {
  /** The JSON text to POST to /api/sealed. */
  body: string;
  /** The inner reply from the outer reply's data; null when it is not this request's. */
  openReply(data: unknown): InnerReply | null;
  /** The key of the channel that this request opens, when the program opens one. */
  channelKey(): Uint8Array;
}

export interface SealOptions {
  /** Pad the plaintext to at least this many bytes (a vote's size hides its choices). */
  padTo?: number;
  /** Replaces the random ephemeral key (tests). */
  ephemeralSecret?: Uint8Array;
}

/** Seals `request` to the program's key; throws when that key is unusable. */
export function sealRequest(
  programKey: ProgramKey,
  request: InnerRequest,
  { padTo = 0, ephemeralSecret }: SealOptions = {},
): Sealed {
  const text = utf8ToBytes(innerPlaintext(request));
  const plaintext = new Uint8Array(Math.max(padTo, paddedLength(text.length))).fill(0x20);
  plaintext.set(text);
  const { enc, context } = setupBaseS(programKey.key, requestInfo, ephemeralSecret);
  const ct = context.seal(new Uint8Array(0), plaintext);
  const body = JSON.stringify({ key: programKey.id, enc: toBase64Url(enc), ct: toBase64Url(ct) });
  return {
    body,
    openReply: (data) => openReply(enc, context.export(responseLabel, 32), data),
    channelKey: () => context.export(channelLabel, 32),
  };
}

/** The key and nonce that seal a reply (RFC 9458 section 4.4). */
export function replyKeys(enc: Uint8Array, secret: Uint8Array, responseNonce: Uint8Array) {
  const prk = extract(sha256, secret, concatBytes(enc, responseNonce));
  return {
    key: expand(sha256, prk, utf8ToBytes('key'), 32),
    nonce: expand(sha256, prk, utf8ToBytes('nonce'), 12),
  };
}

function openReply(enc: Uint8Array, secret: Uint8Array, data: unknown): InnerReply | null {
  const { nonce, ct } = (data ?? {}) as { nonce?: unknown; ct?: unknown };
  if (typeof nonce !== 'string' || typeof ct !== 'string') return null;
  const responseNonce = fromBase64Url(nonce);
  const sealed = fromBase64Url(ct);
  if (!responseNonce || !sealed) return null;
  const keys = replyKeys(enc, secret, responseNonce);
  let opened: Uint8Array;
  try {
    opened = chacha20poly1305(keys.key, keys.nonce).decrypt(sealed);
  } catch {
    return null;
  }
  let reply: unknown;
  try {
    reply = JSON.parse(utf8Text(opened) ?? '');
  } catch {
    return null;
  }
  const { status, headers, body } = (reply ?? {}) as Record<string, unknown>;
  if (typeof status !== 'number' || typeof body !== 'string') return null;
  const texts: Record<string, string> = {};
  for (const [name, value] of Object.entries(headers ?? {})) {
    if (typeof value === 'string') texts[name.toLowerCase()] = value;
  }
  return { status, headers: texts, body };
}
