// Line icons of the panel's tabs, drawn like the shared ones in src/ui.
import type { ReactNode } from 'react';
import type { IconProps } from '../ui';

function panelIcon(paths: ReactNode) {
  return function PanelIcon({ size = 24, ...rest }: IconProps) {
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

export const StarIcon = panelIcon(
  <path d="M12 3.5l2.6 5.3 5.9.9-4.3 4.1 1 5.8L12 16.9l-5.2 2.7 1-5.8-4.3-4.1 5.9-.9L12 3.5z" />,
);

export const GridIcon = panelIcon(
  <>
    <rect x="4" y="4" width="6.5" height="6.5" rx="1.2" />
    <rect x="13.5" y="4" width="6.5" height="6.5" rx="1.2" />
    <rect x="4" y="13.5" width="6.5" height="6.5" rx="1.2" />
    <rect x="13.5" y="13.5" width="6.5" height="6.5" rx="1.2" />
  </>,
);

export const SheetIcon = panelIcon(
  <>
    <rect x="4.5" y="3.5" width="15" height="17" rx="2" />
    <line x1="8" y1="8" x2="16" y2="8" />
    <line x1="8" y1="12" x2="16" y2="12" />
    <line x1="8" y1="16" x2="13" y2="16" />
  </>,
);

export const TrophyIcon = panelIcon(
  <>
    <path d="M7.5 4h9v5a4.5 4.5 0 0 1-9 0V4z" />
    <path d="M7.5 6H4.5a3 3 0 0 0 3 4M16.5 6h3a3 3 0 0 1-3 4" />
    <line x1="12" y1="13.5" x2="12" y2="17" />
    <path d="M8.5 20.5h7M9.5 17h5v3.5h-5z" />
  </>,
);

export const UserPlusIcon = panelIcon(
  <>
    <circle cx="9.5" cy="8" r="3.5" />
    <path d="M3 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6" />
    <line x1="19" y1="8" x2="19" y2="14" />
    <line x1="16" y1="11" x2="22" y2="11" />
  </>,
);

export const InstitutionIcon = panelIcon(
  <>
    <path d="M3 9.5L12 4l9 5.5" />
    <line x1="4" y1="20.5" x2="20" y2="20.5" />
    <line x1="6" y1="11" x2="6" y2="18" />
    <line x1="10" y1="11" x2="10" y2="18" />
    <line x1="14" y1="11" x2="14" y2="18" />
    <line x1="18" y1="11" x2="18" y2="18" />
  </>,
);

export const CameraIcon = panelIcon(
  <>
    <path d="M4 8.5a2 2 0 0 1 2-2h2l1.5-2h5l1.5 2h2a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V8.5z" />
    <circle cx="12" cy="13" r="3.5" />
  </>,
);
