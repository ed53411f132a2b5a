declare const __VASK_GAME_WEB_DOMAIN__: string;

/** The game platform's web domain, set by the build so the native side and the pages agree. */
export const GAME_WEB_DOMAIN: string = __VASK_GAME_WEB_DOMAIN__;
