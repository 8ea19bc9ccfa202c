// Placeholder of the audit report page until the real one lands.
export function AuditPage() {
  return <main className="center-page">Informe de auditoría</main>;
}
