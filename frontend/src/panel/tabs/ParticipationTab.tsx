import { courseText, list } from '../../api';
import { useStore } from '../../store';
import { ChartIcon } from '../../ui';
import { BarRow } from '../BarRow';
import { SectionHeader } from '../tabText';

export function ParticipationTab() {
  const participation = useStore((s) => s.participation);
  const voted = participation?.voted ?? 0;
  const total = participation?.total ?? 0;
  return (
    <section>
      <SectionHeader icon={ChartIcon} title="Participación" />
      <p className="muted">
        <b>{voted}</b> de <b>{total}</b> han votado. Por curso: votaron / en la lista.
      </p>
      {list(participation?.byCourse).map((row, index) => (
        <BarRow
          key={index}
          label={courseText(row.grade, row.course)}
          count={row.voted}
          total={row.total}
          shown={`${row.voted} / ${row.total}`}
        />
      ))}
    </section>
  );
}
