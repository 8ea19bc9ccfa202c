// Test helper: a fetch stand-in that answers from a table of routes and
// records every request. Keys are "METHOD /path" or just "/path".
//
// It speaks the sealed forms as the program does: GET /api/key gives its
// key, POST /api/sealed opens the envelope, answers the inner request from
// the same table and seals the reply; a sealed sign-in or pairing that
// succeeds opens a channel, and a request's channel header is checked (a
// wrong one is refused with "channel-unknown", a counter used before with
// "channel-replayed"). `calls` and `requests()` list the requests as the app
// made them (a sealed one as its inner request); `wire` holds what crossed
// the network.
import { chacha20poly1305 } from '@noble/ciphers/chacha.js';
import { vi } from 'vitest';
import { sessionChannel } from '../api/channels';
import { forgetProgramKey } from '../api/client';
import { fromBase64Url, randomBytes, toBase64Url, utf8Text, utf8ToBytes } from '../api/seal/bytes';
import { channelHeader } from '../api/seal/channel';
import { setupBaseR, x25519 } from '../api/seal/hpke';
import { channelLabel, replyKeys, requestInfo, responseLabel } from '../api/seal/sealed';

export interface Reply {
  status?: number;
  body?: unknown;
  /** Sent as is instead of the JSON text of `body`. */
  raw?: string;
  /** Reply headers, such as Pelmora-Error. */
  headers?: Record<string, string>;
}

/** 'unreachable' fails at once; 'hang' never answers, until the request is aborted. */
type Outcome = Reply | 'unreachable' | 'hang';
export type Route = Outcome | ((body: any, call: RecordedCall) => Outcome);

export interface RecordedCall {
  method: string;
  path: string;
  body: unknown;
  init: RequestInit | undefined;
  /** It came sealed, through POST /api/sealed. */
  sealed: boolean;
  /** Its channel header, when it had one, and whether it was proven. */
  channel?: { id: string; counter: number; proven: boolean };
}

/** What crossed the network: every fetch, sealed envelopes as they were sent. */
export interface WireCall {
  method: string;
  path: string;
  text: string;
}

interface OpenChannel {
  key: Uint8Array;
  seen: Set<number>;
}

const unknownChannel: Reply = {
  status: 401,
  body: { error: 'Este equipo ya no tiene una sesión válida en Pelmora. Vuelve a iniciar sesión.' },
  headers: { 'Pelmora-Error': 'channel-unknown' },
};
const unknownRoute: Reply = { status: 404, raw: '{"error":"ruta desconocida"}' };
const keyChanged: Reply = {
  status: 409,
  body: { error: 'Pelmora se reinició y cambió su clave. Vuelve a intentarlo.' },
  headers: { 'Pelmora-Error': 'key-changed' },
};
const notSealed: Reply = { status: 400, body: { error: 'El mensaje sellado no es válido.' } };
const replayed: Reply = {
  status: 401,
  body: { error: 'Esta solicitud ya llegó una vez.' },
  headers: { 'Pelmora-Error': 'channel-replayed' },
};

/** The requests whose success opens a channel for the device that sealed them. */
function opensChannel(method: string, path: string, reply: Reply): boolean {
  if (method !== 'POST' || (reply.status ?? 200) >= 300) return false;
  if (path === '/api/login') return true;
  return path === '/api/station/pair' && (reply.body as any)?.paired === true;
}

export function installFakeServer(routes: Record<string, Route>) {
  const calls: RecordedCall[] = [];
  const wire: WireCall[] = [];
  let secret = randomBytes(32);
  const keyOf = () => ({ id: toBase64Url(randomBytes(9)), key: x25519.getPublicKey(secret) });
  let programKey = keyOf();
  const channels = new Map<string, OpenChannel>();
  // A new server: the page knows neither its key nor a channel of it.
  forgetProgramKey();
  sessionChannel.clear();

  /** Checks a channel header; null when it is proven. */
  function checkChannel(call: RecordedCall, header: string, text: string): Reply | null {
    const [id, counterText] = header.split('.');
    const counter = Number(counterText);
    const channel = channels.get(id);
    const expected =
      channel && channelHeader({ id, key: channel.key }, counter, call.method, call.path, text);
    call.channel = { id, counter, proven: false };
    if (!channel || expected !== header) return unknownChannel;
    if (channel.seen.has(counter)) return replayed;
    channel.seen.add(counter);
    call.channel.proven = true;
    return null;
  }

  function answer(call: RecordedCall, header: string | null, text: string): Outcome {
    calls.push(call);
    const refused = header ? checkChannel(call, header, text) : null;
    if (refused) return refused;
    const route = routes[`${call.method} ${call.path}`] ?? routes[call.path];
    return typeof route === 'function' ? route(call.body, call) : route;
  }

  function sealedReply(envelope: any, init: RequestInit | undefined): Outcome {
    if (envelope?.key !== programKey.id) return keyChanged;
    const enc = fromBase64Url(String(envelope?.enc ?? ''));
    const ct = fromBase64Url(String(envelope?.ct ?? ''));
    const context = enc && ct && setupBaseR(enc, secret, requestInfo);
    const plaintext = context && ct && context.open(new Uint8Array(0), ct);
    if (!enc || !context || !plaintext) return notSealed;
    const inner = JSON.parse(utf8Text(plaintext)!);
    const header: string | null = inner.headers?.['pelmora-channel'] ?? null;
    const innerInit: RequestInit = {
      method: inner.method,
      headers: {
        'Content-Type': 'application/json',
        ...(header ? { 'Pelmora-Channel': header } : {}),
      },
      body: inner.body,
      signal: init?.signal,
    };
    const call: RecordedCall = {
      method: inner.method,
      path: inner.path,
      body: inner.body === '' ? undefined : JSON.parse(inner.body),
      init: innerInit,
      sealed: true,
    };
    const outcome = answer(call, header, inner.body) ?? unknownRoute;
    if (typeof outcome === 'string') return outcome;
    const headers: Record<string, string> = {};
    for (const [name, value] of Object.entries(outcome.headers ?? {}))
      headers[name.toLowerCase()] = value;
    if (opensChannel(call.method, call.path, outcome)) {
      const id = toBase64Url(randomBytes(16));
      channels.set(id, { key: context.export(channelLabel, 32), seen: new Set() });
      headers['pelmora-channel'] = id;
    }
    const text = JSON.stringify({
      status: outcome.status ?? 200,
      ...(Object.keys(headers).length ? { headers } : {}),
      body: outcome.raw ?? JSON.stringify(outcome.body ?? null),
    });
    const nonce = randomBytes(32);
    const keys = replyKeys(enc, context.export(responseLabel, 32), nonce);
    const sealed = chacha20poly1305(keys.key, keys.nonce).encrypt(utf8ToBytes(text));
    return { body: { nonce: toBase64Url(nonce), ct: toBase64Url(sealed) } };
  }

  function outcomeOf(method: string, path: string, init: RequestInit | undefined): Outcome {
    const text = typeof init?.body === 'string' ? init.body : '';
    const body = text ? JSON.parse(text) : undefined;
    if (method === 'GET' && path === '/api/key' && !routes['/api/key']) {
      return { body: { id: programKey.id, key: toBase64Url(programKey.key) } };
    }
    if (method === 'POST' && path === '/api/sealed') return sealedReply(body, init);
    const headers = (init?.headers ?? {}) as Record<string, string>;
    const call: RecordedCall = { method, path, body, init, sealed: false };
    return answer(call, headers['Pelmora-Channel'] ?? null, text);
  }

  const fetchMock = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const path = String(input);
    const method = init?.method ?? 'GET';
    wire.push({ method, path, text: typeof init?.body === 'string' ? init.body : '' });
    const reply = outcomeOf(method, path, init);
    if (reply === 'unreachable') throw new TypeError('Failed to fetch');
    if (reply === 'hang') {
      return new Promise<Response>((_, reject) =>
        init?.signal?.addEventListener('abort', () =>
          reject(new DOMException('The operation was aborted.', 'AbortError')),
        ),
      );
    }
    const { raw, body, status, headers } = reply ?? unknownRoute;
    return new Response(raw ?? JSON.stringify(body ?? null), { status: status ?? 200, headers });
  });
  vi.stubGlobal('fetch', fetchMock);
  return {
    calls,
    routes,
    wire,
    /** The requests made so far, as "METHOD /path". */
    requests: () => calls.map((c) => `${c.method} ${c.path}`),
    /** A restart of the program: a new key, and no channel open. */
    restart() {
      secret = randomBytes(32);
      programKey = keyOf();
      channels.clear();
    },
  };
}

/** Every object URL made for a fetched file is `url` (undone by vi.unstubAllGlobals). */
export function stubObjectURLs(url: string) {
  vi.stubGlobal(
    'URL',
    class extends URL {
      static createObjectURL = () => url;
    },
  );
}
