import { useState } from 'react';
import { type Role, errorText, removeUser } from '../../api';
import { useStore } from '../../store';
import { Button, Field, Input, Select, UserPlusIcon } from '../../ui';
import { Note, SectionHeader } from '../tabText';
import { errorNotice, noNotice, successNotice } from '../notice';
import { ROLE_LABELS, UserList } from './UserList';
import { useUsers } from './useUsers';

export function UsersTab() {
  const { users, reload } = useUsers();
  const [name, setName] = useState('');
  const [password, setPassword] = useState('');
  const [role, setRole] = useState<Role>('jurado');
  const [note, setNote] = useState(noNotice);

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
    await reload();
  }

  async function remove(user: string) {
    const result = await removeUser(user);
    if (!result.ok) {
      setNote(errorNotice(errorText(result, 'Error.')));
      return;
    }
    setNote(successNotice(`Usuario "${user}" eliminado.`));
    await reload();
  }

  return (
    <section>
      <SectionHeader icon={UserPlusIcon} title="Usuarios" />
      <p className="muted">
        Agrega un jurado (en la «Mesa» habilita a cada estudiante en un puesto, y consulta la
        participación y los resultados) o un operador (abre/cierra la votación, sin configurar). Tú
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
      <UserList users={users} onRemove={(user) => void remove(user)} />
    </section>
  );
}
