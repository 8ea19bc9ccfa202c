// The other accounts: jury members and operators.
import { del, get, sealed } from './client';
import type { Role } from './types';

export interface UserEntry {
  user: string;
  role: string;
}

export const fetchUsers = () => get<{ users: UserEntry[] | null }>('/api/users');

/** Sealed: the new user's password never travels in the open. */
export const addUser = (user: string, password: string, role: Role) =>
  sealed('POST', '/api/users', { user, password, role });

export const removeUser = (user: string) => del('/api/users', { user });
