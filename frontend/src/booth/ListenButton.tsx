// "Escuchar": reads the screen aloud; absent where the browser cannot speak.
import { useEffect } from 'react';
import { SpeakerIcon } from '../ui';
import { canSpeak, speak, stopSpeaking } from './speech';

export function ListenButton({ texts }: { texts: () => string[] }) {
  const available = canSpeak();
  // Leaving the screen stops the reading.
  useEffect(() => (available ? stopSpeaking : undefined), [available]);
  if (!available) return null;
  return (
    <button type="button" className="booth-listen" onClick={() => speak(texts())}>
      <SpeakerIcon size={22} />
      <span>Escuchar</span>
    </button>
  );
}
