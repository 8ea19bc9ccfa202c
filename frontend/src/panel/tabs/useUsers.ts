import { useCallback, useEffect, useState } from 'react';
import { type UserEntry, fetchUsers, list } from '../../api';

/** The users the administrator created, read at once and again on `reload`. */
export function useUsers(): { users: UserEntry[]; reload: () => Promise<void> } {
  const [users, setUsers] = useState<UserEntry[]>([]);
  // A failing answer leaves the list as it was.
  const reload = useCallback(async () => {
    const result = await fetchUsers();
    if (result.ok) setUsers(list(result.data?.users));
  }, []);
  useEffect(() => {
    void reload().catch(() => undefined);
  }, [reload]);
  return { users, reload };
}
