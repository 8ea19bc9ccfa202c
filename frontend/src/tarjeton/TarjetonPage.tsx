// The printable tarjetón: the paper ballot for the hours when the booths
// cannot be used, with the positions and candidates in the booth's order and
// a box to mark for each, on Letter or A4 and in black and white.
import { useCallback } from 'react';
import { type ElectionReply, fetchElection } from '../api';
import { candidateDetail, initialOf } from '../booth/derive';
import type { BallotPosition } from '../booth/derive';
import { useProgramPhoto } from '../panel/useProgramPhoto';
import { PrintButton, ReportFrame } from '../reports/PageFrame';
import { useAnswer } from '../reports/useAnswer';
import { institutionOrDefault, useInstitution } from '../reports/useInstitution';
import { toElectionDraft } from '../store/store';
import { type Tarjeton, tarjetonTitle, tarjetonsOf } from './tarjetons';
import './tarjeton.css';

export function TarjetonPage() {
  // The reply is no error when there is no election: a title-less answer says so.
  const load = useCallback(
    () =>
      fetchElection().then((result) =>
        result.ok && !result.data?.title
          ? {
              ...result,
              ok: false,
              data: { error: 'No hay una elección creada.' } as ElectionReply,
            }
          : result,
      ),
    [],
  );
  const state = useAnswer(load, 'No hay una elección creada.');
  const [institution] = useInstitution();
  return (
    <ReportFrame state={state} centeredError>
      {(reply) => {
        const election = toElectionDraft(reply);
        return (
          <div className="tarjeton-page">
            <div className="tarjeton-toolbar screen-only">
              <h1>Tarjetón</h1>
              <p className="muted small">
                Imprime copias para cada grado antes del día: sirven si falla la red o la luz.
              </p>
              <PrintButton />
            </div>
            {tarjetonsOf(election).map((tarjeton) => (
              <TarjetonSheet
                key={tarjeton.grade}
                tarjeton={tarjeton}
                title={election.title}
                institution={institution}
              />
            ))}
          </div>
        );
      }}
    </ReportFrame>
  );
}

interface SheetProps {
  tarjeton: Tarjeton;
  title: string;
  institution: string;
}

function TarjetonSheet({ tarjeton, title, institution }: SheetProps) {
  const [first, ...rest] = tarjeton.positions;
  return (
    <article className="tarjeton" aria-label={tarjetonTitle(tarjeton)}>
      {/* The heading travels with the first position: no page holds it alone. */}
      <div className="tarjeton-keep">
        <header className="tarjeton-head">
          <p className="tarjeton-school">{institutionOrDefault(institution)}</p>
          <h2>{title}</h2>
          <p className="tarjeton-name">{tarjetonTitle(tarjeton)}</p>
          <p className="tarjeton-rule">Marca una sola casilla por cargo.</p>
        </header>
        {first && <PositionBlock position={first} />}
      </div>
      {rest.map((position) => (
        <PositionBlock key={position.id} position={position} />
      ))}
    </article>
  );
}

function PositionBlock({ position }: { position: BallotPosition }) {
  return (
    <section className="tarjeton-position">
      <h3>{position.name}</h3>
      <ul className="tarjeton-options">
        {position.candidates.map((candidate) => (
          <li key={candidate.id}>
            <span className="tarjeton-box" aria-hidden="true" />
            <CandidateFace name={candidate.name} photo={candidate.photo ?? ''} />
            <span className="tarjeton-label">
              <b>{candidate.name}</b>
              {candidateDetail(candidate) && <span>{candidateDetail(candidate)}</span>}
            </span>
          </li>
        ))}
        <li>
          <span className="tarjeton-box" aria-hidden="true" />
          <span className="tarjeton-photo tarjeton-blank" aria-hidden="true">
            En blanco
          </span>
          <span className="tarjeton-label">
            <b>Voto en blanco</b>
          </span>
        </li>
      </ul>
    </section>
  );
}

/**
 * The candidate's photo, fetched with the session's channel (a plain <img>
 * of the program's file carries no proof); the initial while it has none.
 */
function CandidateFace({ name, photo }: { name: string; photo: string }) {
  const shown = useProgramPhoto(photo);
  return shown ? (
    <img className="tarjeton-photo" src={shown} alt="" />
  ) : (
    <span className="tarjeton-photo tarjeton-initial" aria-hidden="true">
      {initialOf(name)}
    </span>
  );
}
