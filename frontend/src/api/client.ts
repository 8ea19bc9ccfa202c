// The one way the app talks to the server. A request with a body declares it
// as JSON: the server refuses any other type, which a page of another site
// could send without asking. A session that signed in sealed proves every
// request with its channel's header (its cookie, if any, is worth nothing on
// the air); a request that carries a secret travels sealed to the program's
// key, and its answer comes back sealed.
import { type ChannelSlot, type Taken, sessionChannel } from './channels';
import { fromBase64Url } from './seal/bytes';
import { type Channel, channelHeader, channelHeaderName } from './seal/channel';
import { type ProgramKey, sealRequest, sealedPath } from './seal/sealed';

/** What every request resolves to; error statuses never raise. */
export interface ApiResult<T = any> {
  ok: boolean;
  status: number;
  /** The parsed JSON body, or null when the body is not JSON. */
  data: T | null;
}

/** The server's Spanish message from a failing answer, else `fallback`. */
export function errorText(result: ApiResult, fallback: string): string {
  const message = result.data?.error;
  return typeof message === 'string' && message !== '' ? message : fallback;
}

function parseJson(text: string): any {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export interface RequestOptions {
  /** Ends the request, its answer's body included, when it aborts. */
  signal?: AbortSignal;
  /** The channel the request goes on: the session's by default, null for none. */
  channel?: ChannelSlot | null;
}

export interface SealedOptions extends RequestOptions {
  /** The plaintext's least length (a ballot's hides its choices). */
  padTo?: number;
  /** Takes the channel that the request opened, when it opened one. */
  opened?: (channel: Channel) => void;
}

/** One answer of the program, before it becomes an ApiResult. */
interface Answer {
  status: number;
  body: string;
  /** Pelmora-Error: what a refusal asks of the client. */
  refusal: string | null;
  opened: Channel | null;
}

/** The program's refusals that say what to do next. */
export const refusals = {
  keyChanged: 'key-changed',
  replayed: 'channel-replayed',
  unknownChannel: 'channel-unknown',
  pairing: 'pairing',
  pairingRequired: 'pairing-required',
} as const;

/** A request refused as a repeat, or sealed to a key of an earlier run, goes again this often. */
const maxResends = 3;

/** Shown when a sealed answer does not open: it was not this request's. */
export const brokenSealText = 'La respuesta de Pelmora llegó dañada. Vuelve a intentarlo.';

let programKey: Promise<ProgramKey> | null = null;

async function askProgramKey(): Promise<ProgramKey> {
  const response = await fetch('/api/key');
  const data = parseJson(await response.text());
  const key = typeof data?.key === 'string' ? fromBase64Url(data.key) : null;
  if (!response.ok || typeof data?.id !== 'string' || !key || key.length !== 32) {
    throw new Error(`no key: ${response.status}`);
  }
  return { id: data.id, key };
}

/** GET /api/key, once per run of the program; a failure to fetch it rejects. */
function fetchProgramKey(): Promise<ProgramKey> {
  if (programKey) return programKey;
  const asked = askProgramKey();
  programKey = asked;
  // A failed fetch is asked again next time.
  asked.catch(() => {
    if (programKey === asked) programKey = null;
  });
  return asked;
}

/** Forgets the program's key (tests; and a key-changed refusal). */
export function forgetProgramKey(): void {
  programKey = null;
}

async function sendPlain(
  method: string,
  path: string,
  text: string,
  header: string | undefined,
  signal: AbortSignal | undefined,
): Promise<Response> {
  const init: RequestInit = signal ? { method, signal } : { method };
  const headers: Record<string, string> = {};
  if (method !== 'GET') {
    headers['Content-Type'] = 'application/json';
    init.body = text;
  }
  if (header) headers[channelHeaderName] = header;
  if (Object.keys(headers).length > 0) init.headers = headers;
  return fetch(path, init);
}

async function sendSealed(
  method: string,
  path: string,
  text: string,
  header: string | undefined,
  options: SealedOptions,
): Promise<Answer> {
  const key = await fetchProgramKey();
  const inner = { method, path, body: text, ...(header ? { channel: header } : {}) };
  const sealed = sealRequest(key, inner, { padTo: options.padTo });
  const response = await sendPlain('POST', sealedPath, sealed.body, undefined, options.signal);
  const outer = await response.text();
  // An envelope the program did not open is answered in the open.
  if (response.status !== 200) {
    return { status: response.status, body: outer, refusal: refusalOf(response), opened: null };
  }
  const reply = sealed.openReply(parseJson(outer));
  if (!reply) {
    return {
      status: 502,
      body: JSON.stringify({ error: brokenSealText }),
      refusal: null,
      opened: null,
    };
  }
  const id = reply.headers['pelmora-channel'];
  return {
    status: reply.status,
    body: reply.body,
    refusal: reply.headers['pelmora-error'] ?? null,
    opened: id ? { id, key: sealed.channelKey() } : null,
  };
}

function refusalOf(response: Response): string | null {
  return response.headers.get('Pelmora-Error');
}

/**
 * Sends one request until the program answers it for good: a repeat gets a
 * fresh counter, a seal to an old key a new seal; a channel the program no
 * longer knows is forgotten.
 */
async function exchange(
  method: string,
  path: string,
  body: unknown,
  options: SealedOptions & { sealed?: boolean },
  read: (response: Response) => Promise<Answer>,
): Promise<Answer> {
  const text = method === 'GET' ? '' : JSON.stringify(body ?? {});
  const slot = options.channel === undefined ? sessionChannel : options.channel;
  for (let sent = 0; ; sent++) {
    const taken: Taken | null = slot?.take() ?? null;
    const header = taken && channelHeader(taken.channel, taken.counter, method, path, text);
    const answer = options.sealed
      ? await sendSealed(method, path, text, header ?? undefined, options)
      : await read(await sendPlain(method, path, text, header ?? undefined, options.signal));
    if (answer.refusal === refusals.keyChanged) forgetProgramKey();
    const again = answer.refusal === refusals.keyChanged || answer.refusal === refusals.replayed;
    if (again && sent < maxResends) continue;
    if (answer.refusal === refusals.unknownChannel && taken) slot?.forget();
    return answer;
  }
}

const readText = async (response: Response): Promise<Answer> => ({
  status: response.status,
  body: await response.text(),
  refusal: refusalOf(response),
  opened: null,
});

function resultOf<T>(answer: Answer): ApiResult<T> {
  return {
    ok: answer.status >= 200 && answer.status < 300,
    status: answer.status,
    data: parseJson(answer.body),
  };
}

// A failure to reach the server rejects and passes through to the caller.
async function request<T>(
  method: string,
  path: string,
  body: unknown,
  options: RequestOptions = {},
): Promise<ApiResult<T>> {
  return resultOf<T>(await exchange(method, path, body, options, readText));
}

/** `options` may be just the signal that ends the request. */
export function get<T = any>(
  path: string,
  options?: RequestOptions | AbortSignal,
): Promise<ApiResult<T>> {
  return request<T>(
    'GET',
    path,
    undefined,
    options instanceof AbortSignal ? { signal: options } : options,
  );
}

/** `signal` ends the request, its answer's body included, when it aborts. */
export function post<T = any>(
  path: string,
  body?: unknown,
  signal?: AbortSignal,
  options: RequestOptions = {},
): Promise<ApiResult<T>> {
  return request<T>('POST', path, body, signal ? { ...options, signal } : options);
}

export function del<T = any>(
  path: string,
  body?: unknown,
  options?: RequestOptions,
): Promise<ApiResult<T>> {
  return request<T>('DELETE', path, body, options);
}

/** A result with what its refusal, if any, asks for (Pelmora-Error). */
export interface Answered<T = any> extends ApiResult<T> {
  refusal: string | null;
}

type Method = 'GET' | 'POST' | 'DELETE';

/** A request whose caller recovers from the refusals itself; `sealed` sends it sealed. */
export async function answered<T = any>(
  method: Method,
  path: string,
  body?: unknown,
  options: SealedOptions & { sealed?: boolean } = {},
): Promise<Answered<T>> {
  const answer = await exchange(method, path, body, options, readText);
  const result = resultOf<T>(answer);
  if (answer.opened && result.ok) options.opened?.(answer.opened);
  return { ...result, refusal: answer.refusal };
}

/**
 * A request sealed to the program's key (POST /api/sealed), answered as if it
 * had been sent in the open: the inner reply's status and body.
 */
export const sealed = <T = any>(
  method: Method,
  path: string,
  body?: unknown,
  options: SealedOptions = {},
): Promise<Answered<T>> => answered<T>(method, path, body, { ...options, sealed: true });

/** A file's answer: its bytes when ok, else the failing answer's JSON as `data`. */
export interface FileResult extends ApiResult {
  blob: Blob | null;
}

/**
 * GET of a file the page shows or saves (a photo, the backup), with the
 * session's channel: a plain link would carry no proof.
 */
export async function getFile(path: string): Promise<FileResult> {
  let blob: Blob | null = null;
  const answer = await exchange('GET', path, undefined, {}, async (response) => {
    if (!response.ok) return readText(response);
    blob = await response.blob();
    return { status: response.status, body: '', refusal: null, opened: null };
  });
  const result = resultOf(answer);
  return { ...result, blob: result.ok ? blob : null };
}

/**
 * `ask` with a signal that aborts it after `ms`: `fetch` has no time limit
 * of its own, and a request lost on the Wi-Fi would otherwise never end.
 */
export async function withinTime<T>(ms: number, ask: (signal: AbortSignal) => Promise<T>) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ms);
  try {
    return await ask(controller.signal);
  } finally {
    clearTimeout(timer);
  }
}

/** Shown when a request could not reach the server at all. */
export const unreachableText =
  'No hay conexión con Pelmora. Revisa que el programa siga abierto en el computador del docente y vuelve a intentarlo.';

/**
 * The answer to a change the user asked for; when the request never reached
 * the server, a refusal that says so, so that the caller shows why.
 */
export async function orUnreachable<T>(sent: Promise<ApiResult<T>>): Promise<ApiResult<T>> {
  try {
    return await sent;
  } catch {
    return { ok: false, status: 0, data: { error: unreachableText } as T };
  }
}
