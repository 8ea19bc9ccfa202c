// The audit report, printable: the count restated so the jury can check and sign it.
import {
  type AuditReport,
  type CandidateResult,
  type OpeningRecord,
  courseText,
  fetchOpening,
  isByGrade,
  list,
} from '../api';
import { formatDateTime } from './dates';
import { OpeningSection } from './OpeningSection';
import {
  type PositionWithCourses,
  blankOf,
  blanksWithoutCandidates,
  positionBlanks,
} from './blanks';
import { MatchBadge, Parts } from './CountTable';
import { ballotsLine, partsText } from './paperParts';
import { RehearsalMark } from './RehearsalMark';
import { PrintButton, PrintedTitle, ReportFrame, Signatures } from './PageFrame';
import { useAudit } from './useAudit';
import { useAnswer } from './useAnswer';
import { reopeningTimes } from './history';
import { institutionOrDefault, useInstitution } from './useInstitution';
import './reports.css';

export function AuditPage() {
  const state = useAudit('No hay elección.');
  const [institution] = useInstitution();
  const opening = useAnswer(fetchOpening, '');
  return (
    <ReportFrame state={state}>
      {(report) => (
        <>
          <div className="report-toolbar screen-only">
            <h1>Reporte de auditoría</h1>
            <PrintButton />
          </div>
          <PrintedTitle title={report.title} />
          <AuditCard
            report={report}
            institution={institution}
            opening={opening.kind === 'ready' ? opening.report : null}
          />
        </>
      )}
    </ReportFrame>
  );
}

interface AuditCardProps {
  report: AuditReport;
  institution: string;
  /** The record of the first opening, whose time the milestones give. */
  opening: OpeningRecord | null;
}

function AuditCard({ report, institution, opening }: AuditCardProps) {
  const milestones = report.milestones ?? {};
  return (
    <article className="card report-card">
      {report.rehearsal && <RehearsalMark />}
      <p className="semibold">{institutionOrDefault(institution)}</p>
      <h2 className="report-title">{report.title}</h2>
      <p className="muted">Reporte de auditoría de la votación</p>

      <h3 className="report-section">
        Cuadre general <MatchBadge ok={report.votersMatch} />
      </h3>
      <div className="boxes">
        <Box label="Estudiantes en la lista" value={report.rollTotal} />
        <Box label="Votaron" value={report.voters} />
        <Box label="Votos emitidos" value={report.votesEmitted} />
        <Box label="Abstención" value={report.abstention} />
        {report.paperVotes !== undefined && (
          <Box label="Votaron en papel" value={report.paperVotes} />
        )}
      </div>
      {report.paperVotes === undefined ? (
        <p className="muted small">
          La votación cuadra cuando los votos emitidos igualan a quienes votaron, y cada cargo suma
          ese total.
        </p>
      ) : (
        <PaperBalance report={report} paperVotes={report.paperVotes} />
      )}

      <h3 className="report-section">Participación por curso</h3>
      <ul className="dashed-lines">
        {list(report.byCourse).map((row, i) => (
          <li key={i}>
            <span>{courseText(row.grade, row.course)}</span>
            <b>
              {row.voted}/{row.total}
            </b>
          </li>
        ))}
      </ul>

      <h3 className="report-section">Resultados por cargo (mayoría simple)</h3>
      {list(report.positions).map((position, i) => (
        <PositionLines key={i} position={position} byCourse={report.byCourse} />
      ))}

      <h3 className="report-section">Hitos del proceso</h3>
      <div className="boxes">
        <Box label="Lista cargada" value={formatDateTime(milestones.rollImportedAt)} />
        <Box label="Apertura" value={formatDateTime(opening?.openedAt ?? milestones.openedAt)} />
        {reopeningTimes(list(opening?.events)).map((at, i) => (
          <Box key={i} label="Reapertura" value={formatDateTime(at)} />
        ))}
        <Box label="Cierre" value={formatDateTime(milestones.closedAt)} />
      </div>

      <h3 className="report-section">Secreto del voto</h3>
      <p>
        {report.secretOk
          ? '✔ Ningún voto está asociado a un estudiante. El voto es secreto por diseño.'
          : '⚠ Revisar.'}
      </p>

      <h3 className="report-section">Sello de integridad</h3>
      <p className="muted small">
        Si alguien altera los datos después, este código cambia. El jurado puede firmar sobre él al
        cierre.
      </p>
      <div className="seal-block" data-testid="seal">
        {report.seal}
      </div>
      <OpeningSection />
      <Signatures />
    </article>
  );
}

/** With paper votes, how the two halves of the count add up. */
function PaperBalance({ report, paperVotes }: { report: AuditReport; paperVotes: number }) {
  return (
    <>
      <p className="semibold">{ballotsLine(report.votesEmitted, paperVotes)}</p>
      {!report.paperCounted && (
        <p className="verdict verdict-danger">Falta guardar el conteo en papel.</p>
      )}
      <p className="muted small">
        La votación cuadra cuando los votos de la urna electrónica y los votantes en papel suman
        quienes votaron; cada cargo suma ese total, y su conteo en papel (el de cada grado, en un
        cargo por grado) suma sus votantes en papel.
      </p>
    </>
  );
}

function Box({ label, value }: { label: string; value: string | number }) {
  return (
    <div className="box">
      <div className="muted small">{label}</div>
      <b>{value}</b>
    </div>
  );
}

/** A position by grade lists its groups, as the count record does. */
function PositionLines({ position, byCourse }: PositionWithCourses) {
  const byGrade = isByGrade(position);
  const blanks = positionBlanks(position, byCourse);
  return (
    <div className="audit-position">
      <p className="semibold">
        {position.name} <MatchBadge ok={position.matches} />
      </p>
      <CandidateLines candidates={position.candidates} />
      {byGrade &&
        list(position.groups).map((group, g) => (
          <div key={g}>
            <p className="mini-title">Grado {group.grade}</p>
            <CandidateLines candidates={group.candidates} blank={blankOf(blanks, group.grade)} />
          </div>
        ))}
      {blanksWithoutCandidates(position, blanks).map((b) => (
        <div key={b.grade}>
          <p className="mini-title">Grado {b.grade} (sin candidatos)</p>
          <CandidateLines candidates={[]} blank={b.blank} />
        </div>
      ))}
      <ul className="dashed-lines">
        {position.blank > 0 && (
          <li>
            <span>{byGrade ? 'En blanco (todo el cargo)' : 'En blanco'}</span>
            <span>
              <Parts text={partsText(position.blank, position.paperBlank)} />
              <b>{position.blank}</b>
            </span>
          </li>
        )}
        {position.paperSum !== undefined && (
          <li>
            <span>
              Votos en papel del cargo <MatchBadge ok={position.paperMatches === true} />
            </span>
            <b>{position.paperSum}</b>
          </li>
        )}
        <li className="position-total">
          <b>Total del cargo</b>
          <b>{position.sum}</b>
        </li>
      </ul>
    </div>
  );
}

/** Each candidate's count, in the order the report gives them, and the blanks when known. */
function CandidateLines({
  candidates,
  blank,
}: {
  candidates?: CandidateResult[] | null;
  blank?: number;
}) {
  return (
    <ul className="dashed-lines">
      {list(candidates).map((c, i) => (
        <li key={i}>
          <span>{c.name}</span>
          <span>
            <Parts text={partsText(c.count, c.paper)} />
            <b>{c.count}</b>
          </span>
        </li>
      ))}
      {blank !== undefined && blank > 0 && (
        <li>
          <span>En blanco</span>
          <b>{blank}</b>
        </li>
      )}
    </ul>
  );
}
