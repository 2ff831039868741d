import { PageHeader } from "./PageHeader";

export function MonitorPage() {
  return (
    <div className="monitor-page">
      <PageHeader title="监测大盘" />
    </div>
  );
}
