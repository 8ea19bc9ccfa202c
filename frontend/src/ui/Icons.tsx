// Line icons drawn on a 24-unit grid, stroked in the current text colour.
import type { ReactNode, SVGProps } from 'react';

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, 'children'> {
  size?: number;
}

function makeIcon(paths: ReactNode) {
  return function Icon({ size = 24, ...rest }: IconProps) {
    return (
      <svg
        width={size}
        height={size}
        viewBox="0 0 24 24"
        fill="none"
        stroke="currentColor"
        strokeWidth={2}
        strokeLinecap="round"
        strokeLinejoin="round"
        aria-hidden="true"
        focusable="false"
        {...rest}
      >
        {paths}
      </svg>
    );
  };
}

export const EyeIcon = makeIcon(
  <>
    <path d="M2 12c2.4-4.3 5.7-6.5 10-6.5s7.6 2.2 10 6.5c-2.4 4.3-5.7 6.5-10 6.5S4.4 16.3 2 12z" />
    <circle cx="12" cy="12" r="3" />
  </>,
);

export const EyeOffIcon = makeIcon(
  <>
    <path d="M9.9 5.8A9.6 9.6 0 0 1 12 5.5c4.3 0 7.6 2.2 10 6.5a17 17 0 0 1-2.6 3.5" />
    <path d="M6.5 7.2C4.7 8.3 3.2 9.9 2 12c2.4 4.3 5.7 6.5 10 6.5 1.8 0 3.4-.4 4.8-1.1" />
    <path d="M9.9 9.9a3 3 0 0 0 4.2 4.2" />
    <line x1="3" y1="3" x2="21" y2="21" />
  </>,
);

export const LockIcon = makeIcon(
  <>
    <rect x="4.5" y="10.5" width="15" height="10" rx="2" />
    <path d="M8 10.5V7.5a4 4 0 0 1 8 0v3" />
    <line x1="12" y1="14.5" x2="12" y2="16.5" />
  </>,
);

export const CheckCircleIcon = makeIcon(
  <>
    <circle cx="12" cy="12" r="9.5" />
    <path d="M7.5 12.3l3 3 6-6.3" />
  </>,
);

export const CheckIcon = makeIcon(<path d="M5 12.5l4.5 4.5L19 7.5" />);

export const CopyIcon = makeIcon(
  <>
    <rect x="8.5" y="8.5" width="12" height="12" rx="2" />
    <path d="M15.5 8.5V5.5a2 2 0 0 0-2-2h-8a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h3" />
  </>,
);

export const PrinterIcon = makeIcon(
  <>
    <path d="M6.5 9V3.5h11V9" />
    <rect x="3" y="9" width="18" height="8" rx="2" />
    <rect x="6.5" y="14" width="11" height="6.5" rx="1" />
  </>,
);

export const LogOutIcon = makeIcon(
  <>
    <path d="M9.5 20.5H5.5a2 2 0 0 1-2-2v-13a2 2 0 0 1 2-2h4" />
    <path d="M16 16.5l4.5-4.5L16 7.5" />
    <line x1="20.5" y1="12" x2="9" y2="12" />
  </>,
);

export const UserIcon = makeIcon(
  <>
    <circle cx="12" cy="8" r="4" />
    <path d="M4.5 20.5c.8-3.8 3.8-6 7.5-6s6.7 2.2 7.5 6" />
  </>,
);

export const UsersIcon = makeIcon(
  <>
    <circle cx="9" cy="8.5" r="3.5" />
    <path d="M2.5 20c.6-3.4 3.1-5.5 6.5-5.5s5.9 2.1 6.5 5.5" />
    <path d="M15.5 5.2a3.5 3.5 0 0 1 0 6.6" />
    <path d="M17.5 14.8c2.2.6 3.6 2.5 4 5.2" />
  </>,
);

export const PlusIcon = makeIcon(
  <>
    <line x1="12" y1="5" x2="12" y2="19" />
    <line x1="5" y1="12" x2="19" y2="12" />
  </>,
);

export const CloseIcon = makeIcon(
  <>
    <line x1="6" y1="6" x2="18" y2="18" />
    <line x1="18" y1="6" x2="6" y2="18" />
  </>,
);

export const TrashIcon = makeIcon(
  <>
    <path d="M3.5 6.5h17" />
    <path d="M9 6.5V4h6v2.5" />
    <path d="M5.5 6.5l1 13.5a1.5 1.5 0 0 0 1.5 1.5h8a1.5 1.5 0 0 0 1.5-1.5l1-13.5" />
    <line x1="10" y1="11" x2="10" y2="17" />
    <line x1="14" y1="11" x2="14" y2="17" />
  </>,
);

export const EditIcon = makeIcon(
  <>
    <path d="M4 20h4L19.5 8.5a2.8 2.8 0 0 0-4-4L4 16v4z" />
    <line x1="13.5" y1="6.5" x2="17.5" y2="10.5" />
  </>,
);

export const DownloadIcon = makeIcon(
  <>
    <path d="M12 3.5v12" />
    <path d="M7 11l5 5 5-5" />
    <path d="M4 20.5h16" />
  </>,
);

export const UploadIcon = makeIcon(
  <>
    <path d="M12 16V4" />
    <path d="M7 8.5l5-5 5 5" />
    <path d="M4 20.5h16" />
  </>,
);

export const RefreshIcon = makeIcon(
  <>
    <path d="M20 11.5A8 8 0 0 0 5.6 7" />
    <path d="M4.5 3.5V7.5h4" />
    <path d="M4 12.5A8 8 0 0 0 18.4 17" />
    <path d="M19.5 20.5v-4h-4" />
  </>,
);

export const ChartIcon = makeIcon(
  <>
    <path d="M3.5 20.5h17" />
    <rect x="5" y="11" width="3.5" height="6.5" rx="1" />
    <rect x="10.25" y="6" width="3.5" height="11.5" rx="1" />
    <rect x="15.5" y="13.5" width="3.5" height="4" rx="1" />
  </>,
);

export const BallotBoxIcon = makeIcon(
  <>
    <path d="M8 8.5V3.5h8v5" />
    <line x1="6" y1="8.5" x2="18" y2="8.5" />
    <rect x="3.5" y="11" width="17" height="9.5" rx="2" />
    <line x1="9" y1="15.5" x2="15" y2="15.5" />
  </>,
);

export const MonitorIcon = makeIcon(
  <>
    <rect x="3" y="4" width="18" height="12" rx="2" />
    <line x1="8.5" y1="20.5" x2="15.5" y2="20.5" />
    <line x1="12" y1="16" x2="12" y2="20.5" />
  </>,
);

export const SettingsIcon = makeIcon(
  <>
    <circle cx="12" cy="12" r="3" />
    <path d="M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1" />
  </>,
);

export const FileIcon = makeIcon(
  <>
    <path d="M14 3.5H6.5a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2h11a2 2 0 0 0 2-2V9L14 3.5z" />
    <path d="M14 3.5V9h5.5" />
    <line x1="8.5" y1="13" x2="15.5" y2="13" />
    <line x1="8.5" y1="16.5" x2="13" y2="16.5" />
  </>,
);

export const ShieldIcon = makeIcon(
  <>
    <path d="M12 3l7.5 3v5.5c0 4.6-3.2 8.2-7.5 9.5-4.3-1.3-7.5-4.9-7.5-9.5V6L12 3z" />
    <path d="M8.8 12l2.2 2.2 4.2-4.4" />
  </>,
);

export const AlertIcon = makeIcon(
  <>
    <path d="M12 3.5l9.5 16.5h-19L12 3.5z" />
    <line x1="12" y1="10" x2="12" y2="14" />
    <line x1="12" y1="17" x2="12" y2="17" />
  </>,
);

export const CalendarIcon = makeIcon(
  <>
    <rect x="3.5" y="5" width="17" height="15.5" rx="2" />
    <line x1="3.5" y1="10" x2="20.5" y2="10" />
    <line x1="8" y1="3" x2="8" y2="7" />
    <line x1="16" y1="3" x2="16" y2="7" />
  </>,
);

export const ChevronLeftIcon = makeIcon(<path d="M15 5l-7 7 7 7" />);
export const ChevronRightIcon = makeIcon(<path d="M9 5l7 7-7 7" />);

export const StarIcon = makeIcon(
  <path d="M12 3.5l2.6 5.3 5.9.9-4.3 4.1 1 5.8L12 16.9l-5.2 2.7 1-5.8-4.3-4.1 5.9-.9L12 3.5z" />,
);

export const GridIcon = makeIcon(
  <>
    <rect x="4" y="4" width="6.5" height="6.5" rx="1.2" />
    <rect x="13.5" y="4" width="6.5" height="6.5" rx="1.2" />
    <rect x="4" y="13.5" width="6.5" height="6.5" rx="1.2" />
    <rect x="13.5" y="13.5" width="6.5" height="6.5" rx="1.2" />
  </>,
);

export const SheetIcon = makeIcon(
  <>
    <rect x="4.5" y="3.5" width="15" height="17" rx="2" />
    <line x1="8" y1="8" x2="16" y2="8" />
    <line x1="8" y1="12" x2="16" y2="12" />
    <line x1="8" y1="16" x2="13" y2="16" />
  </>,
);

export const TrophyIcon = makeIcon(
  <>
    <path d="M7.5 4h9v5a4.5 4.5 0 0 1-9 0V4z" />
    <path d="M7.5 6H4.5a3 3 0 0 0 3 4M16.5 6h3a3 3 0 0 1-3 4" />
    <line x1="12" y1="13.5" x2="12" y2="17" />
    <path d="M8.5 20.5h7M9.5 17h5v3.5h-5z" />
  </>,
);

export const UserPlusIcon = makeIcon(
  <>
    <circle cx="9.5" cy="8" r="3.5" />
    <path d="M3 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6" />
    <line x1="19" y1="8" x2="19" y2="14" />
    <line x1="16" y1="11" x2="22" y2="11" />
  </>,
);

export const InstitutionIcon = makeIcon(
  <>
    <path d="M3 9.5L12 4l9 5.5" />
    <line x1="4" y1="20.5" x2="20" y2="20.5" />
    <line x1="6" y1="11" x2="6" y2="18" />
    <line x1="10" y1="11" x2="10" y2="18" />
    <line x1="14" y1="11" x2="14" y2="18" />
    <line x1="18" y1="11" x2="18" y2="18" />
  </>,
);

export const CameraIcon = makeIcon(
  <>
    <path d="M4 8.5a2 2 0 0 1 2-2h2l1.5-2h5l1.5 2h2a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V8.5z" />
    <circle cx="12" cy="13" r="3.5" />
  </>,
);

export const SpeakerIcon = makeIcon(
  <>
    <path d="M4 9.5h3.5L12 5.5v13l-4.5-4H4z" />
    <path d="M15.5 9a4.2 4.2 0 0 1 0 6" />
    <path d="M18.2 6.5a8 8 0 0 1 0 11" />
  </>,
);

export const ExpandIcon = makeIcon(
  <>
    <path d="M4 9V4h5" />
    <path d="M20 9V4h-5" />
    <path d="M4 15v5h5" />
    <path d="M20 15v5h-5" />
  </>,
);
