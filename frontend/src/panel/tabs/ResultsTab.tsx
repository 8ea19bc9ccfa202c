import {
  type CandidateResult,
  type PositionResult,
  type Results,
  backupFileName,
  errorText,
  fetchBackup,
  unreachableText,
  isByGrade,
  list,
} from '../../api';
import { blankOf, blanksByGrade, blanksWithoutCandidates } from '../../reports/blanks';
import { ballotsLine, partsText } from '../../reports/paperParts';
import { verdictFor } from '../../reports/verdict';
import { useStore } from '../../store';
import { Button, DownloadIcon, MessageLine, TrophyIcon, saveFile } from '../../ui';
import { BarRow } from '../BarRow';
import { SectionHeader } from '../tabText';
import { BackupStatus } from './BackupStatus';
import { PaperCountSection } from './PaperCount';
import {
  RESULTS_FILE_NAME,
  RESULTS_WORKBOOK_NAME,
  resultsCsvBlob,
  resultsWorkbook,
  sumCounts,
} from '../results';
import { loadXlsx } from '../loadXlsx';
import { useState } from 'react';

export function ResultsTab() {
  const results = useStore((s) => s.results);
  const isAdmin = useStore((s) => s.role === 'admin');
  const rehearsal = results?.rehearsal === true;
  return (
    <section>
      <SectionHeader
        icon={TrophyIcon}
        title={rehearsal ? 'Resultados del simulacro' : 'Resultados'}
      />
      {rehearsal && (
        <p className="rehearsal-notice" role="status">
          Estos votos son de prueba: no cuentan y se borran con «Borrar simulacro», en «Votación».
        </p>
      )}
      {results?.open ? (
        <OpenNotice rehearsal={rehearsal} />
      ) : (
        <ClosedResults results={results} isAdmin={isAdmin} />
      )}
      <BackupStatus />
    </section>
  );
}

function OpenNotice({ rehearsal }: { rehearsal: boolean }) {
  return (
    <div className="open-notice">
      <p className="semibold primary-dark">
        {rehearsal ? 'El simulacro está en curso.' : 'La votación está abierta.'}
      </p>
      <p>
        Los resultados se revelan al cerrarla, para no influir en quienes aún no votan. Puedes
        seguir la <b>Participación</b> en tiempo real.
      </p>
    </div>
  );
}

function ClosedResults({ results, isAdmin }: { results: Results | null; isAdmin: boolean }) {
  const positions = list(results?.results);
  const byCourse = useStore((s) => s.participation?.byCourse ?? null);
  const [failed, setFailed] = useState('');
  async function downloadWorkbook() {
    try {
      const xlsx = await loadXlsx();
      xlsx.writeFile(resultsWorkbook(xlsx, positions, byCourse), RESULTS_WORKBOOK_NAME);
      setFailed('');
    } catch {
      setFailed('No se pudo crear el archivo de Excel. Intenta de nuevo.');
    }
  }
  // Fetched with the session's channel, then saved: a plain link would carry no proof.
  async function downloadBackup() {
    try {
      const backup = await fetchBackup();
      if (!backup.blob) return setFailed(errorText(backup, 'No se pudo descargar el respaldo.'));
      saveFile(backup.blob, backupFileName);
      setFailed('');
    } catch {
      setFailed(unreachableText);
    }
  }
  return (
    <>
      {results?.title && <p className="semibold">{results.title}</p>}
      {results?.paper === undefined ? (
        <p className="muted">
          Votos contados: <b>{results?.total ?? 0}</b>
        </p>
      ) : (
        <p className="muted">{ballotsLine(results.total, results.paper)}</p>
      )}
      {positions.length === 0 && <p className="muted">Aún no hay votos registrados.</p>}
      {positions.map((position, index) => (
        <PositionBars key={index} position={position} />
      ))}
      {(results?.paper ?? 0) > 0 && <PaperCountSection />}
      <div className="button-row results-actions">
        {/* noopener: the printable page gets no handle on the panel's window */}
        <a className="btn btn-primary" href="/acta" target="_blank" rel="noopener noreferrer">
          Acta de escrutinio
        </a>
        <a className="btn btn-ghost" href="/auditoria" target="_blank" rel="noopener noreferrer">
          Reporte de auditoría
        </a>
        <Button variant="ghost" onClick={() => downloadCsv(positions)}>
          <DownloadIcon size={18} />
          Descargar resultados (CSV)
        </Button>
        <Button variant="ghost" onClick={() => void downloadWorkbook()}>
          <DownloadIcon size={18} />
          Descargar Excel
        </Button>
        {isAdmin && (
          <Button variant="ghost" onClick={() => void downloadBackup()}>
            Descargar respaldo (.db)
          </Button>
        )}
      </div>
      <MessageLine text={failed} />
    </>
  );
}

function PositionBars({ position }: { position: PositionResult }) {
  const byGrade = isByGrade(position);
  return (
    <div className="result-position">
      <h2 className="semibold result-title">
        {position.name}
        {byGrade && <span className="pill">por grado</span>}
      </h2>
      {byGrade ? <GradeGroups position={position} /> : <AllGradesBars position={position} />}
    </div>
  );
}

function GradeGroups({ position }: { position: PositionResult }) {
  const byCourse = useStore((s) => s.participation?.byCourse);
  const blanks = blanksByGrade(position, byCourse);
  return (
    <>
      {list(position.groups).map((group, index) => {
        return (
          <div key={index}>
            <p className="mini-title">Grado {group.grade}</p>
            <CountBars
              candidates={list(group.candidates)}
              blank={blankOf(blanks, group.grade) ?? 0}
            />
          </div>
        );
      })}
      {blanksWithoutCandidates(position, blanks).map((b) => (
        <p key={b.grade} className="muted small">
          Grado {b.grade} (sin candidatos): <b>{b.blank}</b> en blanco
        </p>
      ))}
      {position.blank > 0 && (
        <p className="muted small">
          En blanco (todo el cargo): <b>{position.blank}</b>{' '}
          {partsText(position.blank, position.paperBlank)}
        </p>
      )}
    </>
  );
}

function AllGradesBars({ position }: { position: PositionResult }) {
  return (
    <CountBars
      candidates={list(position.candidates)}
      blank={position.blank}
      blankDetail={partsText(position.blank, position.paperBlank)}
    />
  );
}

/** One bar per candidate and the blank votes, out of their sum, and the verdict. */
function CountBars({
  candidates,
  blank,
  blankDetail,
}: {
  candidates: CandidateResult[];
  blank: number;
  /** The blank votes' booth and paper parts, where the server splits them. */
  blankDetail?: string;
}) {
  const total = sumCounts(candidates) + blank;
  return (
    <>
      {candidates.map((c, i) => (
        <BarRow
          key={i}
          label={c.name}
          count={c.count}
          total={total}
          detail={partsText(c.count, c.paper)}
        />
      ))}
      {blank > 0 && <BarRow label="En blanco" count={blank} total={total} detail={blankDetail} />}
      <Winner candidates={candidates} />
    </>
  );
}

/** The count record's verdict, as the acta words it. */
function Winner({ candidates }: { candidates: CandidateResult[] }) {
  const byCount = [...candidates].sort((a, b) => b.count - a.count);
  const verdict = verdictFor(byCount);
  return (
    <p className={verdict.tone === 'danger' ? 'verdict-tie small' : 'semibold small'}>
      {verdict.text}
    </p>
  );
}

function downloadCsv(positions: PositionResult[]) {
  saveFile(resultsCsvBlob(positions), RESULTS_FILE_NAME);
}
