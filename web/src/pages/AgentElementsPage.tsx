import { PageHeader } from "./PageHeader";

export function AgentElementsPage() {
  return (
    <div className="harness-page">
      <PageHeader title="Agent 要素" />
    </div>
  );
}
