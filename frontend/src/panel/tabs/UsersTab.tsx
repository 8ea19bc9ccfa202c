import { useCallback, useEffect, useState } from 'react';
import { type Role, type UserEntry, errorText, fetchUsers, list, removeUser } from '../../api';
import { useStore } from '../../store';
import { Button, Field, Input, Select, UserPlusIcon } from '../../ui';
import { Note, SectionHeader } from '../tabText';
import { errorNotice, noNotice, successNotice } from '../notice';

const ROLE_LABELS: Record<string, string> = {
  jurado: 'Jurado (consulta)',
  operador: 'Operador (abrir/cerrar)',
};

export const roleLabel = (role: string) => ROLE_LABELS[role] ?? role;

export function UsersTab() {
  const [users, setUsers] = useState<UserEntry[]>([]);
  const [name, setName] = useState('');
  const [password, setPassword] = useState('');
  const [role, setRole] = useState<Role>('jurado');
  const [note, setNote] = useState(noNotice);

  // A failing answer leaves the list as it was.
  const load = useCallback(async () => {
    const result = await fetchUsers();
    if (result.ok) setUsers(list(result.data?.users));
  }, []);
  useEffect(() => {
    void load().catch(() => undefined);
  }, [load]);

  async function add() {
    const user = name.trim();
    if (!user || !password) {
      setNote(errorNotice('Usuario y clave requeridos.'));
      return;
    }
    const result = await useStore.getState().addUser(user, password, role);
    if (!result.ok) {
      setNote(errorNotice(errorText(result, 'Error.')));
      return;
    }
    setNote(successNotice('Usuario agregado.'));
    setName('');
    setPassword('');
    await load();
  }

  async function remove(user: string) {
    const result = await removeUser(user);
    if (!result.ok) {
      setNote(errorNotice(errorText(result, 'Error.')));
      return;
    }
    setNote(successNotice(`Usuario "${user}" eliminado.`));
    await load();
  }

  return (
    <section>
      <SectionHeader icon={UserPlusIcon} title="Usuarios" />
      <p className="muted">
        Agrega un jurado (solo consulta) o un operador (abre/cierra la votación, sin configurar). Tú
        eres el administrador.
      </p>
      <div className="two-fields">
        <Field label="Usuario">
          <Input
            value={name}
            placeholder="Usuario"
            autoComplete="off"
            onChange={(e) => setName(e.target.value)}
          />
        </Field>
        <Field label="Clave">
          <Input
            type="password"
            value={password}
            placeholder="Clave"
            autoComplete="new-password"
            onChange={(e) => setPassword(e.target.value)}
          />
        </Field>
      </div>
      <div className="button-row">
        <Select
          className="role-select"
          aria-label="Rol"
          value={role}
          onChange={(e) => setRole(e.target.value as Role)}
        >
          <option value="jurado">{ROLE_LABELS.jurado}</option>
          <option value="operador">{ROLE_LABELS.operador}</option>
        </Select>
        <Button onClick={() => void add()}>Agregar usuario</Button>
      </div>
      <Note notice={note} />
      <p className="mini-title">Usuarios creados</p>
      {users.length === 0 ? (
        <p className="muted">
          Aún no hay usuarios. El administrador siempre existe y no se lista aquí.
        </p>
      ) : (
        <ul className="bordered-list">
          {users.map((entry) => (
            <li key={entry.user}>
              <span>
                <span className="semibold">{entry.user}</span>{' '}
                <span className="pill">{roleLabel(entry.role)}</span>
              </span>
              <button
                type="button"
                className="danger-link"
                aria-label={`Eliminar ${entry.user}`}
                onClick={() => void remove(entry.user)}
              >
                Eliminar
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
