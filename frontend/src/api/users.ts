// The other accounts: jury members and operators.
import { del, get, post } from './client';
import type { Role } from './types';

export interface UserEntry {
  user: string;
  role: string;
}

export const fetchUsers = () => get<{ users: UserEntry[] | null }>('/api/users');

export const addUser = (user: string, password: string, role: Role) =>
  post('/api/users', { user, password, role });

export const removeUser = (user: string) => del('/api/users', { user });
