// The accept sheet's form: its state, how it follows the list of growing cases, and the decision
// it sends.
import { useEffect, useRef, useState } from "react";
import type { DatasetCase, PromoteDecision } from "../../api/dataset";

export type AcceptMode = "existing" | "new";

export interface AcceptForm {
  mode: AcceptMode;
  /** The chosen growing case's id (mode existing); empty when there is none. */
  target: string;
  title: string;
  demand: string;
  reference: string;
}

const blank = (text: string) => text.trim() === "";

/** A fresh form: into the first growing case when there is one, else a new case. */
export function freshForm(growing: DatasetCase[]): AcceptForm {
  return {
    mode: growing.length > 0 ? "existing" : "new",
    target: growing[0]?.case_id ?? "",
    title: "",
    demand: "",
    reference: "",
  };
}

/** The operator's input kept as it is; only a mode or target the new list cannot hold changes. */
export function keepInput(form: AcceptForm, growing: DatasetCase[]): AcceptForm {
  const target = growing.some((entry) => entry.case_id === form.target) ? form.target : (growing[0]?.case_id ?? "");
  return { ...form, mode: growing.length === 0 ? "new" : form.mode, target };
}

/** The decision to send, or the text that refuses the form as it is. */
export function acceptDecision(form: AcceptForm): PromoteDecision | string {
  const decision: PromoteDecision = { decision: "accept" };
  if (form.mode === "existing") {
    if (!form.target) return "请选择目标 case";
    decision.target_case_id = form.target;
  } else {
    if (blank(form.title)) return "请填写新 case 标题";
    decision.new_case_title = form.title.trim();
    decision.demand_md = form.demand;
  }
  if (!blank(form.reference)) decision.reference_output = form.reference;
  return decision;
}

/**
 * The form is reset each time the sheet opens. When the list of growing cases changes while it
 * is open (it arrives after the opening), the form is reset again only if the operator has not
 * typed or chosen anything yet; otherwise the input stays.
 */
export function useAcceptForm(open: boolean, growing: DatasetCase[]) {
  const [form, setForm] = useState(() => freshForm(growing));
  const touched = useRef(false);
  const wasOpen = useRef(false);

  useEffect(() => {
    const opening = open && !wasOpen.current;
    wasOpen.current = open;
    if (!open) return;
    if (opening) touched.current = false;
    setForm((current) => (touched.current ? keepInput(current, growing) : freshForm(growing)));
  }, [open, growing]);

  const change = (part: Partial<AcceptForm>) => {
    touched.current = true;
    setForm((current) => ({ ...current, ...part }));
  };
  return { form, change };
}
