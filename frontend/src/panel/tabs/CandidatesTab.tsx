// «Candidatos»: every position's candidates with their photos, grade and
// course, saved together.
import { useCallback, useState } from 'react';
import { useStore } from '../../store';
import { Button, UsersIcon } from '../../ui';
import { Note, SectionHeader } from '../tabText';
import { type Notice, answerNotice, errorNotice, noNotice } from '../notice';
import { useUnsavedChanges } from '../navigation';
import { candidatesUnsaved } from '../unsaved';
import { positionsToSave, useCandidateDrafts } from './candidateDrafts';
import { PhotoCropper } from './PhotoCropper';
import { PositionBox } from './PositionBox';
import { TarjetonLink } from './TarjetonLink';

/** A picked photo read for the cropper, and what to say when it cannot be read. */
function usePhotoPick(onFailure: (notice: Notice) => void) {
  const [cropping, setCropping] = useState<{ candidateId: string; src: string } | null>(null);
  const pickPhoto = useCallback(
    (candidateId: string, file: File) => {
      const reader = new FileReader();
      reader.onload = () => {
        if (typeof reader.result === 'string') setCropping({ candidateId, src: reader.result });
        else onFailure(errorNotice('No se pudo leer la imagen.'));
      };
      reader.onerror = () => onFailure(errorNotice('No se pudo leer la imagen.'));
      reader.readAsDataURL(file);
    },
    [onFailure],
  );
  return { cropping, pickPhoto, doneCropping: () => setCropping(null) };
}

export function CandidatesTab() {
  const election = useStore((s) => s.election);
  const { drafts, updateCandidate, removeCandidate, addCandidate } = useCandidateDrafts(election);
  const [note, setNote] = useState(noNotice);
  useUnsavedChanges(
    candidatesUnsaved(positionsToSave(drafts, election.positions), election.positions),
  );
  const { cropping, pickPhoto, doneCropping } = usePhotoPick(setNote);

  async function save() {
    const { election: stored, saveElection } = useStore.getState();
    const result = await saveElection(stored.title, positionsToSave(drafts, stored.positions));
    setNote(answerNotice(result, 'Candidatos guardados.'));
  }

  return (
    <section>
      <SectionHeader icon={UsersIcon} title="Candidatos" />
      <p className="muted">
        Toca el círculo para subir la foto de cada candidato; ajusta el encuadre (arrastrar y zoom)
        y se recorta a un cuadrado estándar.
      </p>
      {drafts.length === 0 ? (
        <p className="muted centered">
          Primero crea los cargos en la sección <b>Cargos</b>.
        </p>
      ) : (
        <>
          {drafts.map((draft) => (
            <PositionBox
              key={draft.id}
              draft={draft}
              courses={election.courses}
              onChange={updateCandidate}
              onRemove={removeCandidate}
              onPickPhoto={pickPhoto}
              onAdd={addCandidate}
            />
          ))}
          <div className="form-end">
            <Button onClick={() => void save()}>Guardar candidatos</Button>
            <Note notice={note} />
          </div>
          <div className="button-row">
            <TarjetonLink />
          </div>
        </>
      )}
      {cropping && (
        <PhotoCropper
          src={cropping.src}
          onCancel={doneCropping}
          onUse={(photo) => {
            updateCandidate(cropping.candidateId, { photo });
            doneCropping();
          }}
        />
      )}
    </section>
  );
}
