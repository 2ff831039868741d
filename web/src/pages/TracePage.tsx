import { useParams } from "react-router";
import { PageHeader } from "./PageHeader";

export function TracePage() {
  const { traceId = "" } = useParams();
  return (
    <div className="trace-page">
      <PageHeader title={`Trace ${traceId.slice(0, 12)}…`} />
    </div>
  );
}
