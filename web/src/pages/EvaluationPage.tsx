import { PageHeader } from "./PageHeader";

export function EvaluationPage() {
  return (
    <div className="evaluation-page">
      <PageHeader title="评估" />
    </div>
  );
}
