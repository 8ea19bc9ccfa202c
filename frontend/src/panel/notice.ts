// What a panel form says after an action: an error, a success or a plain
// piece of information. The server writes its messages in lower case; the
// panel shows them with a capital first letter and otherwise as they come.
import { type ApiResult, errorText } from '../api';

export type Tone = 'error' | 'success' | 'info';

export interface Notice {
  text: string;
  tone: Tone;
}

export const noNotice: Notice = { text: '', tone: 'info' };
export const errorNotice = (text: string): Notice => ({ text, tone: 'error' });
export const successNotice = (text: string): Notice => ({ text, tone: 'success' });
export const infoNotice = (text: string): Notice => ({ text, tone: 'info' });

/** `successText` when the answer is ok, else the server's message or "Error.". */
export function answerNotice(result: ApiResult, successText: string): Notice {
  return result.ok ? successNotice(successText) : errorNotice(errorText(result, 'Error.'));
}

/**
 * The text with its first letter in capitals; opening marks such as "¿" stay
 * in front, and a text that starts with a number is left as it is.
 */
export function withCapital(text: string): string {
  return text.replace(
    /^([\p{P}\s]*)(\p{L})/u,
    (_, marks: string, letter: string) => marks + letter.toLocaleUpperCase('es'),
  );
}
