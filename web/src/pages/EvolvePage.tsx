import { PageHeader } from "./PageHeader";

export function EvolvePage() {
  return (
    <div className="evolve-page">
      <PageHeader title="进化" />
    </div>
  );
}
