import type { AgentElement, SnapshotElements, SnapshotVersion } from "../../api/snapshots";
import { recordsOf } from "../common/shapes";

export const SUMMARY_CHARS = 40;
export const PROMPT_CHARS = 500;

/** The first `count` characters (code points, so no character is split in half). */
function firstChars(text: string, count: number): { text: string; cut: boolean } {
  const chars = Array.from(text);
  return chars.length > count ? { text: chars.slice(0, count).join(""), cut: true } : { text, cut: false };
}

/** "v3 （生产） — summary", the summary cut to its first 40 characters. */
export function versionLabel(version: SnapshotVersion): string {
  const production = version.status === "production" ? "（生产）" : "";
  const summary = version.change_summary ? firstChars(version.change_summary, SUMMARY_CHARS).text : "无说明";
  return `v${version.version} ${production} — ${summary}`;
}

/** The production version, else the first one; undefined for an empty list. */
export function initialVersion(versions: SnapshotVersion[]): number | undefined {
  return (versions.find((version) => version.status === "production") ?? versions[0])?.version;
}

export function promptExcerpt(body: string): string {
  const { text, cut } = firstChars(body, PROMPT_CHARS);
  return cut ? `${text}…` : text;
}

function agentOf(raw: Partial<AgentElement>): AgentElement {
  const body = raw.prompt?.body;
  return {
    kind: raw.kind ?? "",
    name: raw.name ?? "",
    prompt: { body: typeof body === "string" ? body : "" },
    skills: recordsOf(raw.skills),
    middlewares: recordsOf(raw.middlewares),
  };
}

/**
 * An answer with a list or the prompt missing shows them as empty instead of breaking the page;
 * entries of a list that are not objects are left out.
 */
export function elementsOf(raw: Partial<SnapshotElements> | null | undefined): SnapshotElements {
  return {
    subagent_relations: recordsOf(raw?.subagent_relations),
    agents: recordsOf<Partial<AgentElement>>(raw?.agents).map(agentOf),
    has_source: raw?.has_source !== false,
  };
}
