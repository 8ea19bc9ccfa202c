// A candidate's photo as a round button that picks a new one, with a small
// button that takes it away.
import { useRef } from 'react';
import { CameraIcon } from '../../ui';
import { useProgramPhoto } from '../useProgramPhoto';

interface Props {
  photo: string;
  who: string;
  onPick: (file: File) => void;
  onRemove: () => void;
}

export function CandidatePhoto({ photo, who, onPick, onRemove }: Props) {
  const fileInput = useRef<HTMLInputElement>(null);
  const shown = useProgramPhoto(photo);
  return (
    <div className="avatar-wrap">
      <button
        type="button"
        className="avatar"
        title="Subir o cambiar foto"
        aria-label={`Subir o cambiar foto de ${who}`}
        onClick={() => fileInput.current?.click()}
      >
        {shown ? <img src={shown} alt="" /> : <CameraIcon size={20} />}
      </button>
      {photo && (
        <button
          type="button"
          className="avatar-remove"
          title="Quitar foto"
          aria-label={`Quitar foto de ${who}`}
          onClick={onRemove}
        >
          ×
        </button>
      )}
      <input
        ref={fileInput}
        type="file"
        accept="image/*"
        hidden
        aria-label={`Foto de ${who}`}
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = ''; // the same file can be picked again later
          if (file) onPick(file);
        }}
      />
    </div>
  );
}
