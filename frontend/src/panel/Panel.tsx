// Placeholder frame of the administration panel until the real one lands.
import { useStore } from '../store';
import { Button, Card, LogOutIcon } from '../ui';

export function Panel() {
  const logout = useStore((s) => s.logout);
  const title = useStore((s) => s.election.title);
  return (
    <main className="center-page">
      <Card>
        <h1>Panel</h1>
        <p className="muted">{title || 'Sin elección'}</p>
        <Button variant="ghost" onClick={() => void logout()}>
          <LogOutIcon size={20} /> Cerrar sesión
        </Button>
      </Card>
    </main>
  );
}
