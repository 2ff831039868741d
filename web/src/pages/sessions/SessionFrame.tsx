import type { ReactNode } from "react";
import { PageHeader } from "../PageHeader";
import { LiveLog, StreamingBadge } from "./LiveLog";
import { SessionList } from "./SessionList";
import type { SessionRecord, SessionSource } from "./sessionSource";
import { StartBox } from "./StartBox";
import type { SessionFrameState } from "./useSessionFrame";
import "./sessions.css";

/** The texts that make the frame one page or the other. */
export interface SessionFrameTexts {
  title: string;
  desc: string;
  listTitle: string;
  emptyText: string;
  startTitle: string;
  startPlaceholder: string;
  startButton: string;
}

export interface SessionFrameProps<S extends SessionRecord> {
  texts: SessionFrameTexts;
  source: SessionSource<S>;
  frame: SessionFrameState<S>;
  badge(session: S): ReactNode;
  meta(session: S): ReactNode;
  detail(session: S): ReactNode;
}

/**
 * The page both the evaluation and the evolution page are: the history on the left, on the right
 * the start box and, once something is started or selected, the live log and the entry's detail.
 */
export function SessionFrame<S extends SessionRecord>({ texts, source, frame, ...render }: SessionFrameProps<S>) {
  const { selected, log, streaming } = frame;
  return (
    <div className="evolve-page">
      <PageHeader title={texts.title} desc={texts.desc} />
      <div className="evolve-layout">
        <SessionList
          title={texts.listTitle}
          emptyText={texts.emptyText}
          sessions={frame.sessions}
          selectedId={selected && source.idOf(selected)}
          source={source}
          badge={render.badge}
          meta={render.meta}
          onSelect={frame.select}
        />
        <div className="evolve-main">
          <StartBox
            title={texts.startTitle}
            placeholder={texts.startPlaceholder}
            buttonText={texts.startButton}
            choices={frame.choices}
            chosen={frame.chosen}
            starting={frame.starting}
            onChoose={frame.choose}
            onStart={() => void frame.start()}
          />
          {(log.length > 0 || selected || streaming) && (
            <section className="evolve-detail">
              {streaming && <StreamingBadge />}
              {log.length > 0 && <LiveLog lines={log} following={streaming} />}
              {selected && !streaming && render.detail(selected)}
            </section>
          )}
        </div>
      </div>
    </div>
  );
}
