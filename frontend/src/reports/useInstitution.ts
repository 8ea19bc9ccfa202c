import { useEffect, useState } from 'react';
import { fetchInstitution } from '../api';

/** The school's name as the server keeps it; empty until known or when never given. */
export function useInstitution(): [string, (name: string) => void] {
  const [name, setName] = useState('');
  useEffect(() => {
    let live = true;
    fetchInstitution()
      .then((result) => {
        if (live && result.ok && typeof result.data?.name === 'string') setName(result.data.name);
      })
      .catch(() => undefined); // the page prints the generic heading instead
    return () => {
      live = false;
    };
  }, []);
  return [name, setName];
}

export const institutionOrDefault = (name: string) => name || 'Institución Educativa';
