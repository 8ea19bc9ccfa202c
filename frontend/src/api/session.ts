// The administrator's account, the session and signing in and out.
import { get, post } from './client';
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

export const fetchAccount = () => get<AccountState>('/api/account');

export const fetchSession = () => get<SessionState>('/api/session');

export const createAccount = (user: string, password: string) =>
  post<AccountCreated>('/api/account', { user, password });

export const login = (user: string, password: string) =>
  post<SessionState>('/api/login', { user, password });

export const recover = (code: string, newPassword: string) =>
  post('/api/recover', { code, newPassword });

export const logout = () => post('/api/logout', {});
