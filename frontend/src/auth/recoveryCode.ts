// The recovery code as the teacher types it: capitals, and the dashes of
// XXXX-XXXX-XXXX put in as the groups fill. The server compares the code
// exactly, so what the field shows is what is sent.

const GROUP = 4;
const LENGTH = 12;

/** The letters and digits of `typed`, in capitals, at most twelve. */
function codeCharacters(typed: string): string {
  return Array.from(typed.toLocaleUpperCase('es').replace(/[^\p{L}\p{N}]/gu, ''))
    .slice(0, LENGTH)
    .join('');
}

export function formatRecoveryCode(typed: string): string {
  const chars = codeCharacters(typed);
  const groups: string[] = [];
  for (let i = 0; i < chars.length; i += GROUP) groups.push(chars.slice(i, i + GROUP));
  return groups.join('-');
}

/**
 * Where the caret belongs in the formatted code: after as many code
 * characters as stood before it in the typed text.
 */
export function caretAfterFormat(typed: string, caret: number): number {
  const before = codeCharacters(typed.slice(0, caret)).length;
  if (before === 0) return 0;
  return before + Math.floor((before - 1) / GROUP);
}
