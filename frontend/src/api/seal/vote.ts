// A ballot's sealed request is as long as the longest ballot of its election
// could make it, so that its size on the air says nothing of what it chose.
import { list, type Position } from '../types';
import { longestChannelHeader } from './channel';
import { innerPlaintext, paddedLength } from './sealed';
import { utf8ToBytes } from './bytes';

export const votePath = '/api/vote';

export interface Vote {
  studentId: string;
  /** Position id to candidate id; the empty text is a blank vote. */
  choices: Record<string, string>;
  castKey: string;
}

/** The body of POST /api/vote. */
export function voteBody({ studentId, choices, castKey }: Vote): string {
  return JSON.stringify({ studentId, choices, castKey });
}

// A choice's bytes in the plaintext: escaped once in the vote's body and once
// more as the body travels as a text inside the plaintext.
const sealedSize = (candidateId: string) =>
  utf8ToBytes(JSON.stringify(JSON.stringify(candidateId))).length;

function longestChoice(position: Position): string {
  let longest = '';
  for (const { id } of list(position.candidates)) {
    if (sealedSize(id) > sealedSize(longest)) longest = id;
  }
  return longest;
}

/**
 * The plaintext length that `vote` is padded to: the plaintext had every
 * position of the ballot (whatever the student's grade) been given its
 * longest choice and the channel header been the longest it can be, plus
 * room, rounded up to whole blocks.
 */
export function votePadTo(positions: readonly Position[], vote: Vote): number {
  const choices: Record<string, string> = {};
  for (const position of positions) choices[position.id] = longestChoice(position);
  const longest = innerPlaintext({
    method: 'POST',
    path: votePath,
    body: voteBody({ ...vote, choices }),
    channel: longestChannelHeader,
  });
  return paddedLength(utf8ToBytes(longest).length + 128);
}
