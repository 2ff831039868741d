// Reading and operating the web console as an operator would: by its visible texts and classes.
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { makeHome, startConsole, waitFor } from "./console.js";

// The console's route lives in the address fragment ("#/tests" is the path "/tests").
export const route = (driver) => driver.executeScript("return location.hash.slice(1) || '/'");

export const historyLength = (driver) => driver.executeScript("return history.length");

export const untilRoute = (driver, path) =>
  waitFor(`the route ${path}`, async () => (await route(driver)) === path);

// Texts of every element matching `css`, as shown.
export const textsOf = (driver, css) =>
  driver.executeScript(
    "return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim())",
    css,
  );

export async function untilText(driver, css, text) {
  await waitFor(`"${text}" in ${css}`, async () => (await textsOf(driver, css)).includes(text));
}

export async function untilLoginScreen(driver) {
  await untilRoute(driver, "/login");
  await untilText(driver, ".auth-subtitle", "登录到进化控制台");
}

// Replaces what a field holds with `text`, typed key by key. WebKitWebDriver drops the keys that
// follow a chord in the same call, so selecting, deleting and typing are separate calls.
export async function retype(driver, placeholder, text) {
  const field = await driver.findElement(By.css(`input[placeholder="${placeholder}"]`));
  await waitFor(`the field ${placeholder} to be enabled`, () => field.isEnabled());
  if ((await field.getAttribute("value")) !== "") {
    await field.sendKeys(Key.chord(Key.CONTROL, "a"));
    await field.sendKeys(Key.BACK_SPACE);
  }
  await field.sendKeys(text);
  await waitFor(`the field ${placeholder} to hold what was typed`, async () => (await field.getAttribute("value")) === text);
}

export async function submitLogin(driver, username, password) {
  await retype(driver, "用户名", username);
  await retype(driver, "密码", password);
  const button = await driver.findElement(By.css("button.auth-button"));
  await waitFor("the login button to be enabled", () => button.isEnabled());
  await button.click();
}

export const fieldValue = (driver, placeholder) =>
  driver.findElement(By.css(`input[placeholder="${placeholder}"]`)).getAttribute("value");

// Waits for the shell to show its user area, which it does only after its session check.
export async function untilShell(driver) {
  await waitFor("the console shell", async () => (await textsOf(driver, ".shell-user-name")).length === 1);
}

// A console connected to a started development server, signed in with its account, its shell shown.
export async function signedInConsole(server) {
  const app = await startConsole(makeHome(JSON.stringify({ server_url: server.url })));
  await untilLoginScreen(app.driver);
  await submitLogin(app.driver, server.account.username, server.account.password);
  await untilShell(app.driver);
  return app;
}

// Lets the page paint what it just rendered before a screenshot is taken.
export const settle = (driver) =>
  driver.executeAsyncScript(
    "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))",
  );

// Opens a work page through its navigation entry.
export async function openPage(driver, path) {
  await driver.findElement(By.css(`a.shell-nav-item[href="#${path}"]`)).click();
  await untilRoute(driver, path);
}

// `type` is "success" or "error".
export const untilToast = (driver, type, text) => untilText(driver, `[data-toast][data-type="${type}"]`, text);

// Waits for the platform's confirmation dialog, checks its question and hands it over.
export async function untilConfirm(driver, text) {
  const alert = await waitFor("the confirmation dialog", () => driver.switchTo().alert());
  assert.equal(await alert.getText(), text);
  return alert;
}
