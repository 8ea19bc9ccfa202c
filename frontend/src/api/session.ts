// The administrator's account, the session and signing in and out. What
// carries a password or the recovery code travels sealed; a sign-in sealed
// opens the channel that proves every later request of this browser.
import { sessionChannel } from './channels';
import { get, post, sealed } from './client';
import type { Role } from './types';

export interface AccountState {
  hasAdmin: boolean;
}

export interface SessionState {
  role: Role;
}

/** POST /api/account: the new administrator's one recovery code. */
export interface AccountCreated {
  recoveryCode: string;
}

export const fetchAccount = () => get<AccountState>('/api/account', { channel: null });

export const fetchSession = () => get<SessionState>('/api/session');

export const createAccount = (user: string, password: string) =>
  sealed<AccountCreated>('POST', '/api/account', { user, password }, { channel: null });

export function login(user: string, password: string) {
  // A channel left by an earlier session would only get the sign-in refused.
  sessionChannel.clear();
  return sealed<SessionState>(
    'POST',
    '/api/login',
    { user, password },
    { channel: null, opened: (channel) => sessionChannel.keep(channel) },
  );
}

export const recover = (code: string, newPassword: string) =>
  sealed('POST', '/api/recover', { code, newPassword }, { channel: null });

/** Ends the session on the server and forgets its channel, whatever the answer. */
export async function logout() {
  try {
    return await post('/api/logout', {});
  } finally {
    sessionChannel.clear();
  }
}
