// "Votos en papel" in «Resultados», after the close: the jury types the
// paper ballots of each position (of each grade, for a position by grade),
// and the count joins the booths' once it adds up to the paper voters.
import { useCallback, useEffect, useMemo, useState } from 'react';
import {
  type PaperState,
  errorText,
  fetchPaperCount,
  orUnreachable,
  savePaperCount,
} from '../../api';
import { useStore } from '../../store';
import { Button, Field, Input } from '../../ui';
import { type Notice, errorNotice, noNotice, successNotice } from '../notice';
import {
  type PaperGroup,
  type PaperValues,
  fieldKey,
  paperCountProblem,
  paperGroups,
  paperRows,
  savedValues,
} from '../paperCount';
import { Note } from '../tabText';
import { counted } from '../../ui/counted';

const voters = (n: number) => counted(n, 'votante en papel', 'votantes en papel');

export function PaperCountSection() {
  const positions = useStore((s) => s.election.positions);
  const [state, setState] = useState<PaperState | null>(null);
  const [values, setValues] = useState<PaperValues>({});
  const [note, setNote] = useState<Notice>(noNotice);
  const groups = useMemo(() => (state ? paperGroups(positions, state) : []), [positions, state]);

  const load = useCallback(async () => {
    const result = await fetchPaperCount();
    if (!result.ok || !result.data) return;
    setState(result.data);
    setValues(savedValues(paperGroups(positions, result.data), result.data));
  }, [positions]);
  useEffect(() => {
    load().catch(() => undefined); // without an answer the section stays empty
  }, [load]);

  async function save() {
    const problem = paperCountProblem(groups, values);
    if (problem) return setNote(errorNotice(problem));
    const result = await orUnreachable(savePaperCount(paperRows(groups, values)));
    if (!result.ok) return setNote(errorNotice(errorText(result, 'No se pudo guardar.')));
    setNote(successNotice('Conteo en papel guardado.'));
    await Promise.all([load(), useStore.getState().refresh()]).catch(() => undefined);
  }

  if (!state || state.voters === 0) return null;
  return (
    <section className="paper-count" aria-labelledby="paper-count-title">
      <h2 id="paper-count-title" className="semibold">
        Votos en papel
      </h2>
      <p className="muted small">
        {voters(state.voters)}. Cuenten los tarjetones con el jurado y escriban cuántos marcaron
        cada casilla; cada cargo (y cada grado, en un cargo por grado) debe sumar sus votantes en
        papel.
      </p>
      {groups.some((group) => group.voters === 1) && (
        <p className="muted small">
          Donde hay un solo votante en papel, el conteo deja ver cómo votó.
        </p>
      )}
      {groups.map((group) => (
        <GroupFields
          key={fieldKey(group, '')}
          group={group}
          values={values}
          onChange={(key, text) => setValues((current) => ({ ...current, [key]: text }))}
        />
      ))}
      <div className="form-end">
        <Button onClick={() => void save()}>Guardar conteo en papel</Button>
        <Note notice={note} />
      </div>
    </section>
  );
}

function GroupFields({
  group,
  values,
  onChange,
}: {
  group: PaperGroup;
  values: PaperValues;
  onChange: (key: string, text: string) => void;
}) {
  const legend = group.byGrade
    ? `${group.positionName} · Grado ${group.grade}`
    : group.positionName;
  return (
    <fieldset className="paper-group">
      <legend className="semibold">
        {legend} <span className="muted small">({voters(group.voters)})</span>
      </legend>
      <div className="paper-fields">
        {group.choices.map((choice) => {
          const key = fieldKey(group, choice.candidate);
          return (
            <Field key={key} label={choice.label}>
              <Input
                inputMode="numeric"
                autoComplete="off"
                value={values[key] ?? ''}
                onChange={(e) => onChange(key, e.target.value)}
              />
            </Field>
          );
        })}
      </div>
    </fieldset>
  );
}
