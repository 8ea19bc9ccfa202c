// The record of the count ("acta de escrutinio") that the jury and the teacher sign.
import { useState } from 'react';
import {
  type AuditReport,
  errorText,
  isByGrade,
  list,
  orUnreachable,
  saveInstitution,
} from '../api';
import { formatLongDate } from './dates';
import {
  type PositionWithCourses,
  blankOf,
  blanksWithoutCandidates,
  positionBlanks,
} from './blanks';
import { CountTable } from './CountTable';
import { RehearsalMark } from './RehearsalMark';
import { ballotsLine, partsText } from './paperParts';
import { PrintButton, PrintedTitle, ReportFrame, Signatures } from './PageFrame';
import { useAudit } from './useAudit';
import { institutionOrDefault, useInstitution } from './useInstitution';
import './reports.css';

export function ActaPage() {
  const state = useAudit('No disponible.');
  const [institution, setInstitution] = useInstitution();
  const [saved, setSaved] = useState('');

  async function save() {
    const result = await orUnreachable(saveInstitution(institution));
    setSaved(result.ok ? 'Guardado.' : errorText(result, 'No se pudo guardar.'));
  }

  return (
    <ReportFrame state={state} centeredError>
      {(report) => (
        <>
          <div className="report-toolbar screen-only">
            <input
              className="input institution-input"
              aria-label="Nombre de la institución"
              placeholder="Nombre de la institución"
              value={institution}
              maxLength={200}
              onChange={(e) => {
                setInstitution(e.target.value);
                setSaved('');
              }}
              onKeyDown={(e) => e.key === 'Enter' && void save()}
            />
            <button type="button" className="btn btn-ghost" onClick={() => void save()}>
              Guardar nombre
            </button>
            <span className="muted small" role="status">
              {saved}
            </span>
            <PrintButton />
          </div>
          <PrintedTitle title={report.title} />
          <ActaCard report={report} institution={institution} />
        </>
      )}
    </ReportFrame>
  );
}

function ActaCard({ report, institution }: { report: AuditReport; institution: string }) {
  return (
    <article className="card report-card">
      {report.rehearsal && <RehearsalMark />}
      <header className="acta-head">
        <h1 className="acta-title">Acta de Escrutinio</h1>
        <p className="semibold">{institutionOrDefault(institution)}</p>
        <p>{report.title}</p>
        <p className="muted small">{formatLongDate(report.milestones?.closedAt)}</p>
      </header>
      <p>
        Reunido el jurado de votación, se procede al escrutinio de la elección del gobierno escolar
        con los siguientes resultados. Participación: <b>{report.voters}</b> votantes de{' '}
        <b>{report.rollTotal}</b> habilitados (<b>{report.abstention}</b> en abstención).
      </p>
      {report.paperVotes !== undefined && (
        <p className="semibold">{ballotsLine(report.votesEmitted, report.paperVotes)}</p>
      )}
      {list(report.positions).map((position, i) => (
        <PositionBox key={i} position={position} byCourse={report.byCourse} />
      ))}
      <p className="muted small seal-line">
        Sello de integridad: <span className="mono break-any">{report.seal}</span>
      </p>
      <Signatures />
    </article>
  );
}

function PositionBox({ position, byCourse }: PositionWithCourses) {
  const byGrade = isByGrade(position);
  const blanks = positionBlanks(position, byCourse);
  return (
    <section className="acta-position">
      <h2 className="semibold">
        {position.name}
        {byGrade && ' (por grado)'}
      </h2>
      {byGrade ? (
        <>
          {list(position.groups).map((group, i) => (
            <div key={i}>
              <p className="mini-title">Grado {group.grade}</p>
              <CountTable
                candidates={list(group.candidates)}
                blank={blankOf(blanks, group.grade) ?? 0}
              />
            </div>
          ))}
          {blanksWithoutCandidates(position, blanks).map((b) => (
            <p key={b.grade} className="muted small">
              Grado {b.grade} (sin candidatos): {b.blank} en blanco
            </p>
          ))}
          {position.blank > 0 && (
            <p className="muted small">
              En blanco (todo el cargo): {position.blank}{' '}
              {partsText(position.blank, position.paperBlank)}
            </p>
          )}
        </>
      ) : (
        <CountTable
          candidates={list(position.candidates)}
          blank={position.blank}
          paperBlank={position.paperBlank}
        />
      )}
    </section>
  );
}
