import { QRCodeSVG } from 'qrcode.react';
import { useEffect, useState } from 'react';
import { fetchVotingAddress } from '../../api';
import { useStore } from '../../store';
import { ShieldIcon } from '../../ui';
import { SectionHeader } from '../tabText';
import { BackupStatus } from './BackupStatus';
import { NoSchoolNetworkWarning } from './NoSchoolNetworkWarning';
import { OpeningRecordLink } from './OpeningRecordLink';
import { OpenVoting, VotingClosedNotice } from './OpenVoting';
import { StationsSection } from './StationsSection';
import { TarjetonLink } from './TarjetonLink';

export function VotingTab() {
  return (
    <section>
      <SectionHeader icon={ShieldIcon} title="Votación" />
      <VotingClosedNotice />
      <p className="muted">
        Los estudiantes escanean el código QR o escriben la dirección, desde su celular o computador
        en la misma red del colegio. Solo los dispositivos que habilites abajo como{' '}
        <b>puesto de votación</b> podrán votar.
      </p>
      <VotingAddress />
      <OpenVoting />
      <OpeningRecordLink />
      <div className="button-row">
        <TarjetonLink />
      </div>
      <VotingBackupStatus />
      <StationsSection />
    </section>
  );
}

/** The automatic copies are made while voting is open. */
function VotingBackupStatus() {
  const open = useStore((s) => s.results?.open === true);
  return open ? <BackupStatus /> : null;
}

function VotingAddress() {
  const [url, setUrl] = useState('');
  useEffect(() => {
    let live = true;
    fetchVotingAddress()
      .then((result) => {
        if (live && result.ok && typeof result.data?.url === 'string') setUrl(result.data.url);
      })
      .catch(() => undefined); // no address: the box keeps showing "—"
    return () => {
      live = false;
    };
  }, []);
  return (
    <div className="voting-address">
      <NoSchoolNetworkWarning url={url} />
      {url && (
        <div className="qr-box">
          <QRCodeSVG
            value={url}
            size={190}
            level="L"
            marginSize={0}
            bgColor="#FFFFFF"
            fgColor="#000000"
            title={url}
          />
        </div>
      )}
      <div className="address-box" aria-label="Dirección de votación">
        {url || '—'}
      </div>
    </div>
  );
}
