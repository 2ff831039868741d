import { shortTrace } from "./sessionDisplay";
import type { StartChoice } from "./sessionSource";

export interface StartBoxProps {
  title: string;
  placeholder: string;
  buttonText: string;
  choices: StartChoice[];
  chosen: string;
  starting: boolean;
  onChoose(traceId: string): void;
  onStart(): void;
}

export function StartBox(props: StartBoxProps) {
  const { chosen, starting } = props;
  return (
    <div className="evolve-start">
      <h2 className="section-title">{props.title}</h2>
      <div className="evolve-start-form">
        <select
          className="evolve-select"
          aria-label={props.title}
          value={chosen}
          disabled={starting}
          onChange={(e) => props.onChoose(e.target.value)}
        >
          <option value="">{props.placeholder}</option>
          {props.choices.map((choice) => (
            <option key={choice.key} value={choice.traceId}>
              {`${shortTrace(choice.traceId)}（${choice.status}）`}
            </option>
          ))}
        </select>
        <button type="button" className="config-button primary" disabled={starting || !chosen} onClick={props.onStart}>
          {starting ? "启动中…" : props.buttonText}
        </button>
      </div>
    </div>
  );
}
