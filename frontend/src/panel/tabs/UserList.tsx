import type { UserEntry } from '../../api';

export const ROLE_LABELS: Record<string, string> = {
  jurado: 'Jurado (mesa y consulta)',
  operador: 'Operador (abrir/cerrar)',
};

export const roleLabel = (role: string) => ROLE_LABELS[role] ?? role;

interface Props {
  users: UserEntry[];
  onRemove: (user: string) => void;
}

/** The users created so far, each with its role and a button that removes it. */
export function UserList({ users, onRemove }: Props) {
  if (users.length === 0) {
    return (
      <p className="muted">
        Aún no hay usuarios. El administrador siempre existe y no se lista aquí.
      </p>
    );
  }
  return (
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
            onClick={() => onRemove(entry.user)}
          >
            Eliminar
          </button>
        </li>
      ))}
    </ul>
  );
}
