import { useState } from 'react';
import { Button, Input, MessageLine } from '../../ui';
import { isIPAddress } from '../ipAddress';

export const notAnIPText = 'Escribe una dirección IP, por ejemplo 192.168.1.42.';

/** A station enabled by its address typed by hand. */
export function AddStation({ onAdd }: { onAdd: (ip: string) => void }) {
  const [typed, setTyped] = useState('');
  const [typedError, setTypedError] = useState('');

  const addTyped = () => {
    const ip = typed.trim();
    if (!ip) return;
    if (!isIPAddress(ip)) return setTypedError(notAnIPText);
    setTypedError('');
    setTyped('');
    onAdd(ip);
  };

  return (
    <>
      <div className="inline-row">
        <Input
          className="mono"
          aria-label="IP del puesto"
          placeholder="Ej: 192.168.1.42"
          value={typed}
          onChange={(e) => {
            setTyped(e.target.value);
            setTypedError('');
          }}
          onKeyDown={(e) => e.key === 'Enter' && addTyped()}
        />
        <Button variant="ghost" onClick={addTyped}>
          Añadir puesto
        </Button>
      </div>
      <MessageLine text={typedError} />
    </>
  );
}
